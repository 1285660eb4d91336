// The row masks: SSE2 where the target has it, and the plain form (see row_mask.h).
#include "locate/row_mask.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jumpbot {

namespace {

// Bit 0 set when pixel `p` (4 bytes) lies within `maxDifference` of
// `reference` on every byte; computed without branches.
inline std::uint64_t pixelMatches(const std::uint8_t* p,
                                  const std::array<std::uint8_t, 4>& reference,
                                  const std::array<std::uint8_t, 4>& maxDifference) {
  // Each channel is ANDed in, so one byte over its limit leaves 0 for the whole pixel.
  unsigned ok = 1;
  for (int k = 0; k < 4; ++k) {
    // The bytes are promoted to int, so the difference runs from -255 to 255 without wrapping: 10
    // - 250 is -240, magnitude 240.
    const int d = p[k] - reference[k];
    const unsigned magnitude = static_cast<unsigned>(d < 0 ? -d : d);
    ok &= static_cast<unsigned>(magnitude <= maxDifference[k]);
  }
  return ok;
}

// Handles columns `first` to width - 1, so it serves both as the whole plain form and as the tail
// of the vector form. It only ORs bits in, so the words must have been cleared before.
void plainFrom(std::size_t first, const std::uint8_t* rgba, std::size_t width,
               const std::array<std::uint8_t, 4>& reference,
               const std::array<std::uint8_t, 4>& maxDifference, std::uint64_t* mask) {
  for (std::size_t x = first; x < width; ++x) {
    // Column 70, for example, sets bit 6 of word 1.
    mask[x / 64] |= pixelMatches(rgba + 4 * x, reference, maxDifference) << (x % 64);
  }
}

// Zeroes whole words, which also leaves the bits beyond `width` clear, as forEachClosedRun
// requires.
void clear(std::size_t width, std::uint64_t* mask) {
  for (std::size_t i = 0; i < maskWords(width); ++i) mask[i] = 0;
}

}  // namespace

void matchMaskRgba8Plain(const std::uint8_t* rgba, std::size_t width,
                         std::array<std::uint8_t, 4> reference,
                         std::array<std::uint8_t, 4> maxDifference, std::uint64_t* mask) {
  clear(width, mask);
  plainFrom(0, rgba, width, reference, maxDifference, mask);
}

void matchMaskRgba8(const std::uint8_t* rgba, std::size_t width,
                    std::array<std::uint8_t, 4> reference,
                    std::array<std::uint8_t, 4> maxDifference, std::uint64_t* mask) {
#if defined(__SSE2__)
  clear(width, mask);
  const auto broadcast = [](const std::array<std::uint8_t, 4>& bytes) {
    std::uint32_t v = 0;
    // Starting from byte 3 leaves byte 0 lowest, matching the pixel's order in memory: {1, 2, 3,
    // 4} becomes 0x04030201.
    for (int k = 3; k >= 0; --k) v = v << 8 | bytes[k];
    return _mm_set1_epi32(static_cast<int>(v));
  };
  const __m128i ref = broadcast(reference);
  const __m128i limit = broadcast(maxDifference);
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi32(-1);
  // Four pixels a step: |p - ref| per byte, over the limit where it stays
  // non-zero after a saturating subtraction of the limit.
  const auto four = [&](const std::uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Of the two saturating differences at least one is 0, so OR yields the magnitude: for 10 and
    // 250, 0 | 240.
    const __m128i diff = _mm_or_si128(_mm_subs_epu8(v, ref), _mm_subs_epu8(ref, v));
    // With a limit of 9, a difference of 9 leaves 0 and passes, while 12 leaves 3 and fails.
    const __m128i ok = _mm_cmpeq_epi8(_mm_subs_epu8(diff, limit), zero);
    // A pixel matches only when all four of its bytes are 0xFF, hence the comparison by 32-bit
    // lanes.
    const __m128i pixel = _mm_cmpeq_epi32(ok, ones);
    // Gathers the lanes' top bits, the first pixel in bit 0.
    return static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(pixel)));
  };
  std::size_t x = 0;
  // Here x is a multiple of 16, so the shift is at most 48 and the 16 bits never straddle two
  // words.
  for (; x + 16 <= width; x += 16) {
    const std::uint8_t* p = rgba + 4 * x;
    const std::uint64_t bits = four(p) | four(p + 16) << 4 | four(p + 32) << 8 | four(p + 48) << 12;
    mask[x / 64] |= bits << (x % 64);
  }
  // Width 23 takes one block of 16, one of 4 here, and leaves 3 pixels to plainFrom, so no load
  // reads past the row.
  for (; x + 4 <= width; x += 4) mask[x / 64] |= four(rgba + 4 * x) << (x % 64);
  plainFrom(x, rgba, width, reference, maxDifference, mask);
#else
  matchMaskRgba8Plain(rgba, width, reference, maxDifference, mask);
#endif
}

}  // namespace jumpbot
