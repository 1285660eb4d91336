// Undoing PNG's row filters: SSE2 for 3- and 4-byte pixels, and the plain form.
#include "png/unfilter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jumpbot {

namespace {

// The Paeth predictor of a byte from its left (a), upper (b) and upper-left
// (c) neighbours: whichever lies nearest to a + b - c, ties going to a, then b.
std::uint8_t paethPredictor(int a, int b, int c) {
  // With p = a + b - c, the distances |p - a|, |p - b| and |p - c| reduce to these. For a = 10, b
  // = 20, c = 12 they are 8, 2 and 6, so b is taken.
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

#if defined(__SSE2__)

// One pixel of `PixelBytes` (3 or 4) bytes in the low bytes of a vector, the
// rest zero; memcpy keeps a 3-byte pixel from reading past its row.
template <unsigned PixelBytes>
__m128i loadPixel(const std::uint8_t* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, PixelBytes);
  return _mm_cvtsi32_si128(static_cast<int>(v));
}

// Writes exactly PixelBytes bytes: a 4-byte store of a 3-byte pixel would run past the row's end
// at the last one.
template <unsigned PixelBytes>
void storePixel(__m128i v, std::uint8_t* p) {
  const auto bits = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
  std::memcpy(p, &bits, PixelBytes);
}

// The three filters that run from left to right, a pixel at a time in one
// vector each. `bytes` is a whole number of pixels.
template <unsigned PixelBytes>
void unfilterSub(const std::uint8_t* in, std::size_t bytes, std::uint8_t* out) {
  __m128i left = _mm_setzero_si128();
  for (std::size_t i = 0; i < bytes; i += PixelBytes) {
    // Each pixel needs the finished one before it, so the loop cannot take several independently.
    // The 8-bit add wraps modulo 256, as the filter requires.
    left = _mm_add_epi8(loadPixel<PixelBytes>(in + i), left);
    storePixel<PixelBytes>(left, out + i);
  }
}

// _mm_avg_epu8 rounds up without losing the ninth bit of the sum. For left = 5 and up = 8 it gives
// 7; the sum is odd, so 1 comes off and leaves 6, which is 13 >> 1.
template <unsigned PixelBytes>
void unfilterAverage(const std::uint8_t* in, const std::uint8_t* previous, std::size_t bytes,
                     std::uint8_t* out) {
  const __m128i one = _mm_set1_epi8(1);
  __m128i left = _mm_setzero_si128();
  for (std::size_t i = 0; i < bytes; i += PixelBytes) {
    const __m128i up = loadPixel<PixelBytes>(previous + i);
    // (left + up) / 2 rounded down: the rounded-up mean less the carry of
    // an odd sum.
    const __m128i mean =
        _mm_sub_epi8(_mm_avg_epu8(left, up), _mm_and_si128(_mm_xor_si128(left, up), one));
    left = _mm_add_epi8(loadPixel<PixelBytes>(in + i), mean);
    storePixel<PixelBytes>(left, out + i);
  }
}

// Does paethPredictor's work without branches, one channel per lane; the zero `a` and `c` stand
// for the missing pixels left of the row.
template <unsigned PixelBytes>
void unfilterPaeth(const std::uint8_t* in, const std::uint8_t* previous, std::size_t bytes,
                   std::uint8_t* out) {
  // 16-bit lanes, so that the distances do not overflow.
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_set1_epi16(0xff);
  __m128i a = zero;  // left
  __m128i c = zero;  // upper left
  const auto absolute = [zero](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
  for (std::size_t i = 0; i < bytes; i += PixelBytes) {
    const __m128i b = _mm_unpacklo_epi8(loadPixel<PixelBytes>(previous + i), zero);
    const __m128i x = _mm_unpacklo_epi8(loadPixel<PixelBytes>(in + i), zero);
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i pa = absolute(bc);
    const __m128i pb = absolute(ac);
    // At most 510 in size, which a signed 16-bit lane holds.
    const __m128i pc = absolute(_mm_add_epi16(bc, ac));
    const __m128i nearest = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
    const __m128i isA = _mm_cmpeq_epi16(pa, nearest);
    const __m128i isB = _mm_cmpeq_epi16(pb, nearest);
    const __m128i bOrC = _mm_or_si128(_mm_and_si128(isB, b), _mm_andnot_si128(isB, c));
    // On a tie both masks are set; applying isA last lets a win over b, and isB has already put b
    // before c.
    const __m128i predicted = _mm_or_si128(_mm_and_si128(isA, a), _mm_andnot_si128(isA, bOrC));
    // The mask wraps the sum to a byte: 250 + 20 = 270 becomes 14. Without it _mm_packus_epi16
    // would clamp 270 to 255, and the next pixel would start from a wrong left neighbour.
    a = _mm_and_si128(_mm_add_epi16(x, predicted), low);
    c = b;
    storePixel<PixelBytes>(_mm_packus_epi16(a, zero), out + i);
  }
}

template <unsigned PixelBytes>
void unfilterVector(std::uint8_t filter, const std::uint8_t* in, const std::uint8_t* previous,
                    std::size_t bytes, std::uint8_t* out) {
  switch (filter) {
    case 1:
      unfilterSub<PixelBytes>(in, bytes, out);
      break;
    case 3:
      unfilterAverage<PixelBytes>(in, previous, bytes, out);
      break;
    case 4:
      unfilterPaeth<PixelBytes>(in, previous, bytes, out);
      break;
    default:
      unfilterRowPlain(filter, in, previous, bytes, PixelBytes, out);
      break;
  }
}

// No byte of an Up row depends on another in the same row, so 16 go at once, with unaligned loads.
// A row of 3243 bytes takes 202 vectors, and the last loop adds the remaining 11.
void unfilterUp(const std::uint8_t* in, const std::uint8_t* previous, std::size_t bytes,
                std::uint8_t* out) {
  std::size_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    const __m128i sum =
        _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), sum);
  }
  for (; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(in[i] + previous[i]);
}

#endif  // __SSE2__

}  // namespace

// Works for pixels of any size from one byte up. `in` and `out` must not overlap, since None and
// Sub use memcpy. A filter value that matches no case leaves `out` untouched.
void unfilterRowPlain(std::uint8_t filter, const std::uint8_t* in, const std::uint8_t* previous,
                      std::size_t bytes, unsigned pixelBytes, std::uint8_t* out) {
  // The bytes with no left neighbour, capped for a row shorter than one pixel.
  const std::size_t first = pixelBytes < bytes ? pixelBytes : bytes;
  switch (static_cast<PngFilter>(filter)) {
    case PngFilter::kNone:
      std::memcpy(out, in, bytes);
      break;
    case PngFilter::kSub:
      std::memcpy(out, in, first);
      for (std::size_t i = first; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(in[i] + out[i - pixelBytes]);
      }
      break;
    case PngFilter::kUp:
      for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(in[i] + previous[i]);
      break;
    case PngFilter::kAverage:
      for (std::size_t i = 0; i < first; ++i) {
        out[i] = static_cast<std::uint8_t>(in[i] + (previous[i] >> 1));
      }
      for (std::size_t i = first; i < bytes; ++i) {
        // The sum is an int, so 255 + 254 = 509 keeps its carry and halves to 254.
        out[i] = static_cast<std::uint8_t>(in[i] + ((out[i - pixelBytes] + previous[i]) >> 1));
      }
      break;
    case PngFilter::kPaeth:
      for (std::size_t i = 0; i < first; ++i) {
        out[i] = static_cast<std::uint8_t>(in[i] + previous[i]);  // a = c = 0: b
      }
      for (std::size_t i = first; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(
            in[i] + paethPredictor(out[i - pixelBytes], previous[i], previous[i - pixelBytes]));
      }
      break;
  }
}

void unfilterRow(std::uint8_t filter, const std::uint8_t* in, const std::uint8_t* previous,
                 std::size_t bytes, unsigned pixelBytes, std::uint8_t* out) {
#if defined(__SSE2__)
  if (filter == 2) {
    unfilterUp(in, previous, bytes, out);
    return;
  }
  // The vector loops step by whole pixels: with 10 bytes of 4-byte pixels the third step would
  // touch bytes 8 to 11, beyond the row.
  if (bytes % pixelBytes == 0) {
    if (pixelBytes == 4) {
      unfilterVector<4>(filter, in, previous, bytes, out);
      return;
    }
    if (pixelBytes == 3) {
      unfilterVector<3>(filter, in, previous, bytes, out);
      return;
    }
  }
#endif
  unfilterRowPlain(filter, in, previous, bytes, pixelBytes, out);
}

}  // namespace jumpbot
