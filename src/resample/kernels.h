// The reduction's vector kernels: one set of plain (SSE2) ones, one of AVX2, and the choice.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace jumpbot {

// The windows of one pass's outputs as the kernels read them: output x
// reads `count[x]` samples from sample start[x] on, with the weights from
// weights + x * stride (see FilterTable). Plain pointers, so that the
// kernels built for another vector unit use no library code.
struct TapTable {
  const std::int64_t* start = nullptr;
  const int* count = nullptr;
  const float* weights = nullptr;
  std::size_t stride = 0;
  std::size_t outputs = 0;
};

// The loops that the processor's vector unit runs fastest, each called for
// a whole row (or, for an output row made of rows of one colour, for each
// of its few distinct pixels). Every set gives the same bits: the same
// multiplications and additions in the same order, none fused into one
// rounding.
struct Kernels {
  // out[i] = p[i] for i < n.
  void (*bytesToFloats)(const std::uint8_t* p, std::size_t n, float* out);
  // The first pass of one row of RGBA samples `in` with `taps` into `out`:
  // each output pixel's four sums of its taps, even and odd taps apart and
  // then added, clamped to 0 .. maxValue.
  void (*filterRow4)(const float* in, const TapTable& taps, double maxValue, float* out);
  // The second pass of one output row: out[i] for i < rowLength is the sum
  // over k < count of weights[k] * rows[k][i], added in the order of k from
  // 0, clamped to 0 .. maxValue and rounded to the nearest integer.
  void (*filterColumns8)(const float* const* rows, std::size_t rowLength, const float* weights,
                         std::size_t count, double maxValue, std::uint8_t* out);
  void (*filterColumns16)(const float* const* rows, std::size_t rowLength, const float* weights,
                          std::size_t count, double maxValue, std::uint16_t* out);
};

// The kernels every processor of the build's architecture runs (SSE2 on
// x86-64).
extern const Kernels kPlainKernels;

#if defined(JUMPBOT_RESAMPLE_AVX2)
// The AVX2 kernels, in a file compiled for AVX2 throughout: only a
// processor with AVX2 may run them (avx2Kernels() asks it).
extern const Kernels kAvx2Kernels;
#endif

// The AVX2 kernels, or null when this processor has no AVX2 or the build
// has no AVX2 kernels (JUMPBOT_RESAMPLE_AVX2 is defined where it has).
const Kernels* avx2Kernels();

// The fastest set this processor runs: the processor is asked once, at the
// first call. Safe to call from any thread.
const Kernels& chosenKernels();

// The byte values as floats: a lookup is cheaper than a conversion.
inline constexpr std::array<float, 256> kByteValues = [] {
  std::array<float, 256> values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
  return values;
}();

}  // namespace jumpbot
