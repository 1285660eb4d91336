// The AVX2 kernels; this file alone is compiled for AVX2 (see CMakeLists.txt).
//
// Nothing here may run on a processor without AVX2, and nothing here is
// shared with the other files: the kernels read plain pointers and call no
// library code but the intrinsics and memcpy (see kernel_bodies.h), and
// the file's one export is kAvx2Kernels, a table of their addresses that
// needs no code to initialise.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "platform/compiler.h"
#include "resample/kernel_bodies.h"
#include "resample/kernels.h"

namespace jumpbot {

namespace {

// Eight bytes widened and converted at once: the same exact values as the
// plain kernel.
void bytesToFloatsAvx2(const std::uint8_t* p, std::size_t n, float* out) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i));
    _mm256_storeu_ps(out + i, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(v)));
  }
  for (; i < n; ++i) out[i] = static_cast<float>(p[i]);
}

// Adds taps k and k + 1 of an output pixel's window, whose samples start at
// `p`, to its sums: the even taps' in the low four lanes, the odd taps' in
// the high four.
JUMPBOT_ALWAYS_INLINE __m256 addTapPair(__m256 sums, const float* weights, const float* p, int k) {
  // Spreads the two weights over the low and the high four lanes.
  const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  const __m128 pair = _mm_castsi128_ps(_mm_loadu_si64(weights + k));
  const __m256 w = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(pair), spread);
  return _mm256_add_ps(sums, _mm256_mul_ps(w, _mm256_loadu_ps(p + k * 4)));
}

// Adds the pairs of taps of `window` from k on to `sums`, then its last,
// odd one, and stores the output pixel clamped.
JUMPBOT_ALWAYS_INLINE void finishPixel(__m256 sums, const TapWindow& window, int k, __m128 top,
                                       float* out) {
  for (; k + 1 < window.count; k += 2) sums = addTapPair(sums, window.weights, window.samples, k);
  storeTapSums(_mm256_castps256_ps128(sums), _mm256_extractf128_ps(sums, 1), window, k, top, out);
}

// The even sums in the low half of one register and the odd ones in the
// high half, so that one load takes two neighbouring pixels and one
// multiplication and one addition serve both. Each lane still sees the
// same operations in the same order as in the plain kernel, so the same
// bits.
void filterRow4Avx2(const float* in, const TapTable& table, double maxValue, float* out) {
  // A copy of its own, whose pointers the compiler keeps in registers
  // rather than reading them again after every store to `out`.
  const TapTable taps = table;
  const __m128 top = _mm_set1_ps(static_cast<float>(maxValue));
  std::size_t x = 0;
  // Two output pixels at a time, so that their chains of additions overlap.
  // (Four at a time was faster on one thread and much slower with the
  // pool's workers beside it.)
  for (; x + 2 <= taps.outputs; x += 2) {
    const TapWindow a = tapWindow(taps, in, x);
    const TapWindow b = tapWindow(taps, in, x + 1);
    __m256 sumsA = _mm256_setzero_ps();
    __m256 sumsB = _mm256_setzero_ps();
    const int both = a.count < b.count ? a.count : b.count;
    int k = 0;
    for (; k + 1 < both; k += 2) {
      sumsA = addTapPair(sumsA, a.weights, a.samples, k);
      sumsB = addTapPair(sumsB, b.weights, b.samples, k);
    }
    finishPixel(sumsA, a, k, top, out + x * 4);
    finishPixel(sumsB, b, k, top, out + (x + 1) * 4);
  }
  for (; x < taps.outputs; ++x) {
    finishPixel(_mm256_setzero_ps(), tapWindow(taps, in, x), 0, top, out + x * 4);
  }
}

void filterColumns8Avx2(const float* const* rows, std::size_t rowLength, const float* weights,
                        std::size_t count, double maxValue, std::uint8_t* out) {
  filterColumnsBody<8>(rows, rowLength, weights, count, maxValue, out);
}

void filterColumns16Avx2(const float* const* rows, std::size_t rowLength, const float* weights,
                         std::size_t count, double maxValue, std::uint16_t* out) {
  filterColumnsBody<8>(rows, rowLength, weights, count, maxValue, out);
}

}  // namespace

constinit const Kernels kAvx2Kernels = {bytesToFloatsAvx2, filterRow4Avx2, filterColumns8Avx2,
                                        filterColumns16Avx2};

}  // namespace jumpbot
