// The first pass: one source row resampled along the row.
#pragma once

#include "resample/filter_table.h"
#include "resample/kernels.h"

namespace jumpbot {

// Resamples the row `in` of `samples` (1 or 4) channels a pixel along the
// row with `table` into `out`, clamped to 0 .. maxValue: each output
// pixel's sums of its taps, even and odd taps apart and then added. RGBA
// rows run `kernels`' filterRow4.
void filterRow(const Kernels& kernels, int samples, const float* in, const FilterTable& table,
               double maxValue, float* out);

// The same for a row whose pixels are all the `samples` samples at
// `pixel`: each output pixel is computed as filterRow does (the same
// operations, so the same bits) from `window`, `table.stride` copies of the
// pixel that this writes, or is the output pixel of the same weights
// before it (table.sameAs).
void filterUniformRow(int samples, const float* pixel, const FilterTable& table, double maxValue,
                      float* window, float* out);

}  // namespace jumpbot
