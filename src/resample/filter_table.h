// The Lanczos weights of one pass along one axis, and the cache that keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "image/image.h"

namespace jumpbot {

// The weights of one resampling pass along one axis. Output pixel i reads
// the source samples start[i] .. start[i] + count[i] - 1 with the weights
// weights[i * stride] onwards; taps beyond the source edge have already been
// folded into the edge sample, so every window lies inside the source.
struct FilterTable {
  std::vector<std::int64_t> start;
  std::vector<int> count;
  std::vector<float> weights;
  std::size_t stride = 0;
  // sameAs[i]: an output pixel before i (one of the eight before it) with the
  // same count and the same weights, or -1. Over a run of equal samples the
  // two give the same value.
  std::vector<std::int32_t> sameAs;
};

// Whether outputs i and j of `table` have the same count and the same
// weights, to the bit.
inline bool sameWeights(const FilterTable& table, std::size_t i, std::size_t j) {
  return table.count[i] == table.count[j] &&
         std::memcmp(table.weights.data() + i * table.stride,
                     table.weights.data() + j * table.stride,
                     static_cast<std::size_t>(table.count[i]) * sizeof(float)) == 0;
}

// The table for resampling `sourceLength` samples to `outputLength` with the
// factor `scale` (source pixels per output pixel), the three-lobe Lanczos
// kernel widened by the factor when shrinking, the weights of each output
// pixel normalised to sum to 1. Kept for the last few sizes: a phone's
// screenshots all have one size, and a table costs a millisecond of sines
// to make. Safe to call from any thread.
std::shared_ptr<const FilterTable> filterTableFor(std::int64_t sourceLength,
                                                  std::int64_t outputLength, double scale);

// The tables of both passes that resample a `sourceWidth` x `sourceHeight`
// image to `size`, with the factor of the widths along both axes.
struct PassTables {
  std::shared_ptr<const FilterTable> across;
  std::shared_ptr<const FilterTable> down;
};

PassTables passTablesFor(std::int64_t sourceWidth, std::int64_t sourceHeight, ImageSize size);

// The bytes of the tables of both passes.
std::int64_t passTableBytes(const PassTables& tables);

}  // namespace jumpbot
