// The kernels' loops written once, inlined into the plain and the AVX2 kernel files alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/compiler.h"
#include "resample/kernels.h"

// Everything here is inlined into its caller and calls no library code but
// memcpy: the AVX2 file is compiled for AVX2 throughout, and an out-of-line
// copy of a shared function made there (std::clamp, say, in a build
// without optimisation) could be the one the linker keeps for the whole
// program, which a processor without AVX2 cannot run.

namespace jumpbot {

// std::clamp(v, 0, top): below 0 gives 0, above top gives top, everything
// else (-0 included) stays as it is. Written as the library's min of a max,
// which the compiler makes one maximum and one minimum instruction, in
// vectors where it can; the nested choice it makes into branches.
JUMPBOT_ALWAYS_INLINE float clampSample(float v, float top) {
  const float low = v < 0.0f ? 0.0f : v;
  return top < low ? top : low;
}

#if defined(__SSE2__)
// clampSample in each lane.
JUMPBOT_ALWAYS_INLINE __m128 clampLanes(__m128 v, __m128 top) {
  v = _mm_andnot_ps(_mm_cmplt_ps(v, _mm_setzero_ps()), v);
  const __m128 over = _mm_cmplt_ps(top, v);
  return _mm_or_ps(_mm_and_ps(over, top), _mm_andnot_ps(over, v));
}
#endif

// One output pixel of the first pass: the `n` taps of `weights` over the
// `C`-channel samples from `p`, clamped to 0 .. maxValue, into `out`. Two
// partial sums, even and odd taps, halve the chain of dependent additions;
// the vector kernels add in the same order.
template <int C>
JUMPBOT_ALWAYS_INLINE void filterPixel(const float* p, const float* weights, int n,
                                       double maxValue, float* out) {
  float even[C] = {};
  float odd[C] = {};
  int k = 0;
  for (; k + 1 < n; k += 2) {
    const float w0 = weights[k];
    const float w1 = weights[k + 1];
    for (int c = 0; c < C; ++c) {
      even[c] += w0 * p[k * C + c];
      odd[c] += w1 * p[(k + 1) * C + c];
    }
  }
  if (k < n) {
    for (int c = 0; c < C; ++c) even[c] += weights[k] * p[k * C + c];
  }
  for (int c = 0; c < C; ++c) out[c] = clampSample(even[c] + odd[c], static_cast<float>(maxValue));
}

// The window of output pixel x of a first pass over the RGBA samples `in`:
// its weights, its first sample and its count of taps.
struct TapWindow {
  const float* weights;
  const float* samples;
  int count;
};

JUMPBOT_ALWAYS_INLINE TapWindow tapWindow(const TapTable& taps, const float* in, std::size_t x) {
  return {taps.weights + x * taps.stride, in + static_cast<std::size_t>(taps.start[x]) * 4,
          taps.count[x]};
}

#if defined(__SSE2__)
// The end of an output pixel of the first pass whose pairs of taps are
// summed in `even` and `odd`: adds its last, odd tap k (when k < count),
// then the two sums, and stores the pixel clamped to 0 .. top.
JUMPBOT_ALWAYS_INLINE void storeTapSums(__m128 even, __m128 odd, const TapWindow& window, int k,
                                        __m128 top, float* out) {
  if (k < window.count) {
    even = _mm_add_ps(even, _mm_mul_ps(_mm_set1_ps(window.weights[k]),
                                       _mm_loadu_ps(window.samples + k * 4)));
  }
  _mm_storeu_ps(out, clampLanes(_mm_add_ps(even, odd), top));
}
#endif

// A vector of `Lanes` floats: the compiler's own vector type, which it
// maps to the registers of the function it is used in (SSE2's four lanes,
// AVX2's eight).
template <std::size_t Lanes>
struct FloatLanes {
  using Type [[gnu::vector_size(Lanes * sizeof(float))]] = float;
};

template <std::size_t Lanes>
JUMPBOT_ALWAYS_INLINE void loadLanes(typename FloatLanes<Lanes>::Type* v, const float* p) {
  std::memcpy(v, p, sizeof(*v));
}

// Clamps, rounds and stores the `length` sums of `acc` into out[begin] on.
template <typename T>
JUMPBOT_ALWAYS_INLINE void storeSums(const float* acc, std::size_t begin, std::size_t length,
                                     float top, T* out) {
  for (std::size_t i = 0; i < length; ++i) {
    out[begin + i] = static_cast<T>(clampSample(acc[i], top) + 0.5f);
  }
}

// Kernels::filterColumns8 and filterColumns16 with vectors of `Lanes`
// floats. Each sample's sum starts at 0 and adds its rows' products in the
// order of the rows, multiplied and added apart (no fused multiply-add),
// whatever the vectors' width, so the same bits on every path. The sums of
// 8 vectors of `Lanes` samples are held in named variables, which the
// compiler keeps in registers: in an array it keeps them in memory, each
// addition waiting for the store of the one before.
template <std::size_t Lanes, typename T>
JUMPBOT_ALWAYS_INLINE void filterColumnsBody(const float* const* rows, std::size_t rowLength,
                                             const float* weights, std::size_t n,
                                             double maxValue, T* out) {
  using Vector = typename FloatLanes<Lanes>::Type;
  constexpr std::size_t kBlock = 8 * Lanes;
  const float top = static_cast<float>(maxValue);
  std::size_t begin = 0;
  for (; begin + kBlock <= rowLength; begin += kBlock) {
    Vector s0 = {}, s1 = {}, s2 = {}, s3 = {}, s4 = {}, s5 = {}, s6 = {}, s7 = {};
    for (std::size_t k = 0; k < n; ++k) {
      const Vector w = Vector{} + weights[k];
      const float* row = rows[k] + begin;
      Vector v0, v1, v2, v3, v4, v5, v6, v7;
      loadLanes<Lanes>(&v0, row);
      loadLanes<Lanes>(&v1, row + Lanes);
      loadLanes<Lanes>(&v2, row + 2 * Lanes);
      loadLanes<Lanes>(&v3, row + 3 * Lanes);
      loadLanes<Lanes>(&v4, row + 4 * Lanes);
      loadLanes<Lanes>(&v5, row + 5 * Lanes);
      loadLanes<Lanes>(&v6, row + 6 * Lanes);
      loadLanes<Lanes>(&v7, row + 7 * Lanes);
      s0 += w * v0;
      s1 += w * v1;
      s2 += w * v2;
      s3 += w * v3;
      s4 += w * v4;
      s5 += w * v5;
      s6 += w * v6;
      s7 += w * v7;
    }
    float acc[kBlock];
    std::memcpy(acc, &s0, sizeof(Vector));
    std::memcpy(acc + Lanes, &s1, sizeof(Vector));
    std::memcpy(acc + 2 * Lanes, &s2, sizeof(Vector));
    std::memcpy(acc + 3 * Lanes, &s3, sizeof(Vector));
    std::memcpy(acc + 4 * Lanes, &s4, sizeof(Vector));
    std::memcpy(acc + 5 * Lanes, &s5, sizeof(Vector));
    std::memcpy(acc + 6 * Lanes, &s6, sizeof(Vector));
    std::memcpy(acc + 7 * Lanes, &s7, sizeof(Vector));
    storeSums(acc, begin, kBlock, top, out);
  }
  for (; begin + Lanes <= rowLength; begin += Lanes) {
    Vector sum = {};
    for (std::size_t k = 0; k < n; ++k) {
      Vector v;
      loadLanes<Lanes>(&v, rows[k] + begin);
      sum += (Vector{} + weights[k]) * v;
    }
    float acc[Lanes];
    std::memcpy(acc, &sum, sizeof(Vector));
    storeSums(acc, begin, Lanes, top, out);
  }
  if (begin < rowLength) {
    float acc[Lanes] = {};
    const std::size_t length = rowLength - begin;
    for (std::size_t k = 0; k < n; ++k) {
      for (std::size_t i = 0; i < length; ++i) acc[i] += weights[k] * rows[k][begin + i];
    }
    storeSums(acc, begin, length, top, out);
  }
}

}  // namespace jumpbot
