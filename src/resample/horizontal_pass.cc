// The first pass: one source row resampled along the row.
#include "resample/horizontal_pass.h"

#include <algorithm>
#include <cstddef>

#include "resample/kernel_bodies.h"

namespace jumpbot {

namespace {

// C is a compile-time constant, so filterPixel's loops over the channels have a fixed length.
template <int C>
void filterRowOf(const float* in, const FilterTable& table, double maxValue, float* out) {
  for (std::size_t x = 0; x < table.start.size(); ++x) {
    // Starts count pixels, not floats: with C = 4, a start of 5 reads from in + 20.
    filterPixel<C>(in + static_cast<std::size_t>(table.start[x]) * C,
                   table.weights.data() + x * table.stride, table.count[x], maxValue,
                   out + x * C);
  }
}

template <int C>
void filterUniformRowOf(const float* pixel, const FilterTable& table, double maxValue,
                        float* window, float* out) {
  // Every tap sees the same pixel, so one window serves all outputs and their starts are not
  // needed; it must have room for stride * C floats.
  for (std::size_t k = 0; k < table.stride; ++k) std::copy_n(pixel, C, window + k * C);
  for (std::size_t x = 0; x < table.start.size(); ++x) {
    // Going left to right matters: sameAs points to a smaller x, whose output is already in `out`,
    // even if that was itself a copy.
    if (table.sameAs[x] >= 0) {
      std::copy_n(out + static_cast<std::size_t>(table.sameAs[x]) * C, C, out + x * C);
      continue;
    }
    filterPixel<C>(window, table.weights.data() + x * table.stride, table.count[x], maxValue,
                   out + x * C);
  }
}

}  // namespace

void filterRow(const Kernels& kernels, int samples, const float* in, const FilterTable& table,
               double maxValue, float* out) {
  if (samples == 1) {
    filterRowOf<1>(in, table, maxValue, out);
    return;
  }
  // Borrows the table's arrays without copying, so `table` must stay unchanged until the kernel
  // returns.
  const TapTable taps{table.start.data(), table.count.data(), table.weights.data(), table.stride,
                      table.start.size()};
  kernels.filterRow4(in, taps, maxValue, out);
}

void filterUniformRow(int samples, const float* pixel, const FilterTable& table, double maxValue,
                      float* window, float* out) {
  if (samples == 1) {
    filterUniformRowOf<1>(pixel, table, maxValue, window, out);
  } else {
    // Any count other than 1 is handled as four channels.
    filterUniformRowOf<4>(pixel, table, maxValue, window, out);
  }
}

}  // namespace jumpbot
