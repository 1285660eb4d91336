// The second pass: one output row made from the filtered rows of its window.
#pragma once

#include <cstddef>

#include "resample/filter_table.h"
#include "resample/kernels.h"

namespace jumpbot {

// Output row `y`: the weighted sums of the filtered rows that `down` names
// for it, `rowLength` samples each, clamped to 0 .. maxValue and rounded to
// the nearest integer into `out`. rows[k] is filtered row down.start[y] +
// k. Each sample's sum starts at 0 and adds its rows' products in the order
// of the rows, with `kernels`. T is std::uint8_t or std::uint16_t.
template <typename T>
void filterColumns(const Kernels& kernels, const float* const* rows, std::size_t rowLength,
                   const FilterTable& down, std::size_t y, double maxValue, T* out);

// Whether output rows of `across`'s width are made faster by
// filterOneColourColumns than by filterColumns: its output pixels have so
// few sets of weights (at a factor p / q they repeat every q pixels but at
// the edges) that making one pixel for each takes less than the row.
bool fewSetsOfWeights(const FilterTable& across);

// filterColumns of a window whose filtered rows were all made of source
// rows of one colour (see filterUniformRow), `samples` a pixel and
// across.start.size() pixels long: output pixels of the same weights of
// `across` are then the same sums of the same samples, so each is made once,
// with the same operations as the whole row, and copied where its weights
// come again. `pixelRows` is room for down.stride row pointers.
template <typename T>
void filterOneColourColumns(const Kernels& kernels, const float* const* rows, std::size_t samples,
                            const FilterTable& across, const FilterTable& down, std::size_t y,
                            double maxValue, const float** pixelRows, T* out);

}  // namespace jumpbot
