// The plain kernels: SSE2, the x86-64 baseline, or scalar loops elsewhere.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/compiler.h"
#include "resample/kernel_bodies.h"
#include "resample/kernels.h"

namespace jumpbot {

namespace {

void bytesToFloatsPlain(const std::uint8_t* p, std::size_t n, float* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i lo = _mm_unpacklo_epi8(v, zero);
    const __m128i hi = _mm_unpackhi_epi8(v, zero);
    _mm_storeu_ps(out + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
    _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
    _mm_storeu_ps(out + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
    _mm_storeu_ps(out + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
  }
#endif
  for (; i < n; ++i) out[i] = kByteValues[p[i]];
}

#if defined(__SSE2__)
// Adds taps k and k + 1 of an output pixel's window, whose samples start at
// `p`, to its even and odd sums.
JUMPBOT_ALWAYS_INLINE void addTapPairSse2(__m128& even, __m128& odd, const float* weights,
                                          const float* p, int k) {
  even = _mm_add_ps(even, _mm_mul_ps(_mm_set1_ps(weights[k]), _mm_loadu_ps(p + k * 4)));
  odd = _mm_add_ps(odd, _mm_mul_ps(_mm_set1_ps(weights[k + 1]), _mm_loadu_ps(p + (k + 1) * 4)));
}

// Adds the pairs of taps of `window` from k on to its even and odd sums,
// then its last, odd one, and stores the output pixel clamped.
JUMPBOT_ALWAYS_INLINE void finishPixelSse2(__m128 even, __m128 odd, const TapWindow& window,
                                           int k, __m128 top, float* out) {
  for (; k + 1 < window.count; k += 2) {
    addTapPairSse2(even, odd, window.weights, window.samples, k);
  }
  storeTapSums(even, odd, window, k, top, out);
}

// The first pass for RGBA with the four channels of a pixel in one vector:
// the same multiplications and additions in the same order as filterPixel,
// so the same bits (the x86-64 baseline has no fused multiply-add).
void filterRow4Plain(const float* in, const TapTable& table, double maxValue, float* out) {
  // A copy of its own, whose pointers the compiler keeps in registers
  // rather than reading them again after every store to `out`.
  const TapTable taps = table;
  const __m128 zero = _mm_setzero_ps();
  const __m128 top = _mm_set1_ps(static_cast<float>(maxValue));
  std::size_t x = 0;
  // Two output pixels at a time, so that their chains of additions overlap.
  for (; x + 2 <= taps.outputs; x += 2) {
    const TapWindow a = tapWindow(taps, in, x);
    const TapWindow b = tapWindow(taps, in, x + 1);
    __m128 evenA = zero, oddA = zero, evenB = zero, oddB = zero;
    const int both = std::min(a.count, b.count);
    int k = 0;
    for (; k + 1 < both; k += 2) {
      addTapPairSse2(evenA, oddA, a.weights, a.samples, k);
      addTapPairSse2(evenB, oddB, b.weights, b.samples, k);
    }
    finishPixelSse2(evenA, oddA, a, k, top, out + x * 4);
    finishPixelSse2(evenB, oddB, b, k, top, out + (x + 1) * 4);
  }
  for (; x < taps.outputs; ++x) {
    finishPixelSse2(zero, zero, tapWindow(taps, in, x), 0, top, out + x * 4);
  }
}
#else
void filterRow4Plain(const float* in, const TapTable& taps, double maxValue, float* out) {
  for (std::size_t x = 0; x < taps.outputs; ++x) {
    const TapWindow window = tapWindow(taps, in, x);
    filterPixel<4>(window.samples, window.weights, window.count, maxValue, out + x * 4);
  }
}
#endif

void filterColumns8Plain(const float* const* rows, std::size_t rowLength, const float* weights,
                         std::size_t count, double maxValue, std::uint8_t* out) {
  filterColumnsBody<4>(rows, rowLength, weights, count, maxValue, out);
}

void filterColumns16Plain(const float* const* rows, std::size_t rowLength, const float* weights,
                          std::size_t count, double maxValue, std::uint16_t* out) {
  filterColumnsBody<4>(rows, rowLength, weights, count, maxValue, out);
}

}  // namespace

constinit const Kernels kPlainKernels = {bytesToFloatsPlain, filterRow4Plain, filterColumns8Plain,
                                         filterColumns16Plain};

}  // namespace jumpbot
