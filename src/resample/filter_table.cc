// The Lanczos weights of one pass along one axis, and the cache that keeps them.
#include "resample/filter_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <numbers>

#include "platform/sync.h"

namespace jumpbot {

namespace {

// The Lanczos kernel with three lobes: sinc(x) * sinc(x / 3) inside
// |x| < 3, zero outside.
double lanczos3(double x) {
  if (x == 0) return 1;
  if (x <= -3 || x >= 3) return 0;
  const double px = std::numbers::pi * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// The table for resampling `sourceLength` samples to `outputLength` with the
// factor `scale` (source pixels per output pixel). The weights of each
// output pixel are normalised to sum to 1.
FilterTable makeFilterTable(std::int64_t sourceLength, std::int64_t outputLength, double scale) {
  // Shrinking widens the kernel by the factor, enlarging uses it as it is.
  const double stretch = scale > 1 ? scale : 1;
  const double radius = 3 * stretch;
  const std::int64_t last = sourceLength - 1;

  FilterTable table;
  table.stride = static_cast<std::size_t>(
      std::min<std::int64_t>(sourceLength, static_cast<std::int64_t>(std::ceil(2 * radius)) + 1));
  table.start.resize(static_cast<std::size_t>(outputLength));
  table.count.resize(static_cast<std::size_t>(outputLength));
  table.weights.assign(static_cast<std::size_t>(outputLength) * table.stride, 0.0f);

  std::vector<double> window(table.stride);
  for (std::int64_t i = 0; i < outputLength; ++i) {
    const double centre = scale * (static_cast<double>(i) + 0.5) - 0.5;
    // The taps j with |j - centre| < radius.
    const auto first = static_cast<std::int64_t>(std::floor(centre - radius)) + 1;
    const auto end = static_cast<std::int64_t>(std::ceil(centre + radius));
    const std::int64_t low = std::clamp<std::int64_t>(first, 0, last);
    const std::int64_t high = std::clamp<std::int64_t>(end - 1, 0, last);
    const auto count = static_cast<std::size_t>(high - low + 1);

    std::fill(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(count), 0.0);
    double sum = 0;
    for (std::int64_t j = first; j < end; ++j) {
      const double weight = lanczos3((static_cast<double>(j) - centre) / stretch);
      window[static_cast<std::size_t>(std::clamp<std::int64_t>(j, 0, last) - low)] += weight;
      sum += weight;
    }

    const auto slot = static_cast<std::size_t>(i);
    table.start[slot] = low;
    table.count[slot] = static_cast<int>(count);
    float* weights = table.weights.data() + slot * table.stride;
    for (std::size_t k = 0; k < count; ++k) weights[k] = static_cast<float>(window[k] / sum);
  }
  // Shrinking by a factor p / q, the windows repeat every q outputs.
  constexpr std::size_t kLookBack = 8;
  table.sameAs.assign(static_cast<std::size_t>(outputLength), -1);
  for (std::size_t i = 0; i < table.sameAs.size(); ++i) {
    for (std::size_t j = i; j-- > 0 && i - j <= kLookBack;) {
      if (sameWeights(table, i, j)) {
        table.sameAs[i] = static_cast<std::int32_t>(j);
        break;
      }
    }
  }
  return table;
}

}  // namespace

std::shared_ptr<const FilterTable> filterTableFor(std::int64_t sourceLength,
                                                  std::int64_t outputLength, double scale) {
  struct Entry {
    std::int64_t sourceLength = 0;
    std::int64_t outputLength = 0;
    double scale = 0;
    std::shared_ptr<const FilterTable> table;
  };
  // Both axes of the last two sizes, the most recent first.
  static platform::Mutex mutex;
  static std::array<Entry, 4> recent;
  std::lock_guard lock(mutex);
  auto found = std::find_if(recent.begin(), recent.end(), [&](const Entry& e) {
    return e.table && e.sourceLength == sourceLength && e.outputLength == outputLength &&
           e.scale == scale;
  });
  if (found == recent.end()) {
    found = recent.end() - 1;
    *found = {sourceLength, outputLength, scale,
              std::make_shared<const FilterTable>(makeFilterTable(sourceLength, outputLength, scale))};
  }
  std::rotate(recent.begin(), found, found + 1);
  return recent.front().table;
}

PassTables passTablesFor(std::int64_t sourceWidth, std::int64_t sourceHeight, ImageSize size) {
  const double scale = static_cast<double>(sourceWidth) / static_cast<double>(size.width);
  return {filterTableFor(sourceWidth, size.width, scale),
          filterTableFor(sourceHeight, size.height, scale)};
}

std::int64_t passTableBytes(const PassTables& tables) {
  std::int64_t bytes = 0;
  for (const FilterTable* table : {tables.across.get(), tables.down.get()}) {
    bytes += static_cast<std::int64_t>(table->start.size() * sizeof(std::int64_t) +
                                       table->count.size() * sizeof(int) +
                                       table->weights.size() * sizeof(float) +
                                       table->sameAs.size() * sizeof(std::int32_t));
  }
  return bytes;
}

}  // namespace jumpbot
