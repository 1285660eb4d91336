// The second pass: one output row made from the filtered rows of its window.
#include "resample/vertical_pass.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace jumpbot {

// Makes output rows as weighted sums of filtered rows, either whole or pixel by pixel.
// filterColumns picks the weights of row y and hands the summing to the kernel for T. When
// fewSetsOfWeights holds, filterOneColourColumns can stand in for it: it calls filterColumns on
// single pixels and fills the rest of the row by copying within `out`.
template <typename T>
void filterColumns(const Kernels& kernels, const float* const* rows, std::size_t rowLength,
                   const FilterTable& down, std::size_t y, double maxValue, T* out) {
  const float* weights = down.weights.data() + y * down.stride;
  const auto count = static_cast<std::size_t>(down.count[y]);
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    kernels.filterColumns8(rows, rowLength, weights, count, maxValue, out);
  } else {
    kernels.filterColumns16(rows, rowLength, weights, count, maxValue, out);
  }
}

// A negative sameAs entry marks a pixel that must be computed, so this counts the kernel calls per
// row; exactly 32 still passes.
bool fewSetsOfWeights(const FilterTable& across) {
  constexpr std::ptrdiff_t kFewPixels = 32;
  return std::count_if(across.sameAs.begin(), across.sameAs.end(),
                       [](std::int32_t same) { return same < 0; }) <= kFewPixels;
}

// Goes left to right, since a copy reads pixels of `out` already written; a sameAs entry that is
// not negative must therefore be less than its own index.
template <typename T>
void filterOneColourColumns(const Kernels& kernels, const float* const* rows, std::size_t samples,
                            const FilterTable& across, const FilterTable& down, std::size_t y,
                            double maxValue, const float** pixelRows, T* out) {
  const std::size_t width = across.start.size();
  const auto count = static_cast<std::size_t>(down.count[y]);
  std::size_t x = 0;
  while (x < width) {
    const std::int32_t same = across.sameAs[x];
    if (same < 0) {
      // Moving each row pointer to pixel x lets the kernel treat that pixel as a row of `samples`
      // samples.
      for (std::size_t t = 0; t < count; ++t) pixelRows[t] = rows[t] + x * samples;
      filterColumns(kernels, pixelRows, samples, down, y, maxValue, out + x * samples);
      ++x;
      continue;
    }
    // A run of pixels each the same as the one `period` before it: the
    // pixels before the run repeat, copied in doubling blocks.
    const std::size_t period = x - static_cast<std::size_t>(same);
    std::size_t end = x + 1;
    while (end < width && across.sameAs[end] == static_cast<std::int32_t>(end - period)) ++end;
    // The source stays at pixel `same`, as x and `copied` grow together, and n never exceeds
    // `copied`, so memcpy's ranges don't overlap. With period 3, x = 3 and end = 20, the blocks
    // are 3, 6 and 8 pixels.
    for (std::size_t copied = period; x < end;) {
      const std::size_t n = std::min(copied, end - x);
      std::memcpy(out + x * samples, out + (x - copied) * samples, n * samples * sizeof(T));
      x += n;
      copied += n;
    }
  }
}

// The template bodies are visible only here, so other sources can link only to these two sample
// types.
template void filterColumns(const Kernels&, const float* const*, std::size_t, const FilterTable&,
                            std::size_t, double, std::uint8_t*);
template void filterColumns(const Kernels&, const float* const*, std::size_t, const FilterTable&,
                            std::size_t, double, std::uint16_t*);
template void filterOneColourColumns(const Kernels&, const float* const*, std::size_t,
                                     const FilterTable&, const FilterTable&, std::size_t, double,
                                     const float**, std::uint8_t*);
template void filterOneColourColumns(const Kernels&, const float* const*, std::size_t,
                                     const FilterTable&, const FilterTable&, std::size_t, double,
                                     const float**, std::uint16_t*);

}  // namespace jumpbot
