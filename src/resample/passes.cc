// The pass runner: both passes as one row pipeline, over rings sized by one plan.
#include "resample/passes.h"

#include <algorithm>
#include <limits>

#include "base/buffer_cache.h"
#include "resample/vertical_pass.h"

namespace jumpbot {

namespace {

// Filtered rows kept beyond the fewest the second pass needs: the slack
// that lets a worker be late without holding the others up. 32 made the
// game's frame slower; 64 and 128 (0.7 MB more of a phone's screenshot,
// kept from cycle to cycle) were the same within the machine's noise.
constexpr std::int64_t kFilteredSlack = 64;

}  // namespace

PassPlan planPasses(const PassTables& tables, std::int64_t sourceWidth, ImageSize size,
                    std::size_t samples, unsigned poolThreads) {
  const FilterTable& down = *tables.down;
  PassPlan plan;
  plan.windowEnd.resize(down.start.size());
  for (std::size_t y = 0; y < plan.windowEnd.size(); ++y) {
    plan.windowEnd[y] = down.start[y] + down.count[y];
  }
  plan.filteredRing = smallestFilteredRing(down.start, plan.windowEnd) + kFilteredSlack;
  plan.rowLength = static_cast<std::size_t>(size.width) * samples;
  plan.slots = std::size_t{poolThreads} + 1;
  plan.scratchLength = static_cast<std::size_t>(sourceWidth) * samples;
  plan.windowLength = 2 * down.stride;
  return plan;
}

std::int64_t passesBytes(const PassTables& tables, std::int64_t sourceWidth, ImageSize size,
                         std::size_t samples, unsigned poolThreads) {
  const PassPlan plan = planPasses(tables, sourceWidth, size, samples, poolThreads);
  const auto ring = static_cast<std::size_t>(plan.filteredRing);
  const std::size_t bytes =
      plan.windowEnd.size() * sizeof(std::int64_t) +
      ring * (plan.rowLength * sizeof(float) + sizeof(const float*) + sizeof(std::int64_t) +
              sizeof(char)) +
      plan.slots * (plan.scratchLength * sizeof(float) + plan.windowLength * sizeof(const float*));
  return static_cast<std::int64_t>(bytes) + passTableBytes(tables);
}

template <typename T>
void runPasses(const PassTables& tables, const Kernels& kernels, std::int64_t sourceWidth,
               std::int64_t sourceHeight, ImageSize size, std::size_t samples,
               RowPipeline& pipeline, ThreadPool& pool, const LoadAndFilter& loadAndFilter,
               const RowIdentity& identity, std::vector<T>& output) {
  const FilterTable& down = *tables.down;
  const FilterTable& across = *tables.across;
  const double maxValue = std::numeric_limits<T>::max();
  const PassPlan plan = planPasses(tables, sourceWidth, size, samples, pool.threads());

  pipeline.sourceRows = sourceHeight;
  pipeline.windowBegin = down.start;
  pipeline.windowEnd = plan.windowEnd;
  pipeline.filteredRing = plan.filteredRing;
  const auto ringRows = static_cast<std::size_t>(plan.filteredRing);
  const std::size_t rowLength = plan.rowLength;

  // The ring and the scratch rows are buffers kept from one image to the
  // next (see CachedBuffer), not cleared: each row is written before it is
  // read.
  CachedBuffer ringBuffer(ringRows * rowLength * sizeof(float));
  float* const ring = ringBuffer.as<float>();
  const auto ringRow = [&](std::int64_t r) {
    return ring + static_cast<std::size_t>(r % plan.filteredRing) * rowLength;
  };
  // Where the filtered row in each slot of the ring is: the slot itself, or
  // the slot of the row of its batch that it equals, which the pipeline
  // keeps as long as this one (see RowPipeline::filteredRing).
  std::vector<const float*> filtered(ringRows);
  const auto filteredRow = [&](std::int64_t r) {
    return filtered[static_cast<std::size_t>(r % plan.filteredRing)];
  };
  // Whether the row in each slot was made of a row of one colour.
  std::vector<char> uniform(ringRows);
  const auto uniformRow = [&](std::int64_t r) {
    return uniform[static_cast<std::size_t>(r % plan.filteredRing)] != 0;
  };
  // The identity of the row in each slot.
  std::vector<std::int64_t> identities(ringRows);
  const auto identityOf = [&](std::int64_t r) {
    return identities[static_cast<std::size_t>(r % plan.filteredRing)];
  };
  // Every worker and the caller: a scratch row for the first pass and row
  // pointers for the second.
  CachedBuffer scratchBuffer(plan.slots * plan.scratchLength * sizeof(float));
  float* const scratch = scratchBuffer.as<float>();
  std::vector<const float*> windows(plan.slots * plan.windowLength);
  output.resize(static_cast<std::size_t>(size.height) * rowLength);
  // An output row whose window holds only rows made of one colour is made
  // a pixel for each set of weights and copied along the row, when that
  // takes less than making the row whole.
  const bool fewPixels = fewSetsOfWeights(across);

  pipeline.first = [&](std::int64_t begin, std::int64_t end, unsigned worker) {
    float* row = scratch + worker * plan.scratchLength;
    for (std::int64_t r = begin; r < end; ++r) {
      const auto slot = static_cast<std::size_t>(r % plan.filteredRing);
      identities[slot] = identity(r);
      if (r > begin && identities[slot] == identityOf(r - 1)) {
        filtered[slot] = filteredRow(r - 1);
        uniform[slot] = uniformRow(r - 1);
        continue;
      }
      uniform[slot] = loadAndFilter(r, row, ringRow(r));
      filtered[slot] = ringRow(r);
    }
  };
  // Whether output rows y and z are the same sums of the same rows: then
  // they are the same bytes.
  const auto sameSums = [&](std::size_t y, std::size_t z) {
    if (!sameWeights(down, y, z)) return false;
    for (std::int64_t t = 0; t < down.count[y]; ++t) {
      if (identityOf(down.start[y] + t) != identityOf(down.start[z] + t)) return false;
    }
    return true;
  };
  pipeline.second = [&](std::int64_t begin, std::int64_t end, unsigned worker) {
    const float** rows = windows.data() + worker * plan.windowLength;
    const float** pixelRows = rows + down.stride;
    for (auto y = static_cast<std::size_t>(begin); y < static_cast<std::size_t>(end); ++y) {
      T* out = output.data() + y * rowLength;
      // Where the rows repeat (a background of one colour a row), an
      // output row of this batch before it may be this one already.
      std::size_t same = y;
      for (std::size_t z = static_cast<std::size_t>(begin); z < y && same == y; ++z) {
        if (sameSums(y, z)) same = z;
      }
      if (same != y) {
        std::copy_n(output.data() + same * rowLength, rowLength, out);
        continue;
      }
      const auto count = static_cast<std::size_t>(down.count[y]);
      bool oneColourRows = true;
      for (std::size_t t = 0; t < count; ++t) {
        const std::int64_t r = down.start[y] + static_cast<std::int64_t>(t);
        rows[t] = filteredRow(r);
        oneColourRows = oneColourRows && uniformRow(r);
      }
      if (oneColourRows && fewPixels) {
        filterOneColourColumns(kernels, rows, samples, across, down, y, maxValue, pixelRows, out);
      } else {
        filterColumns(kernels, rows, rowLength, down, y, maxValue, out);
      }
    }
  };
  runRowPipeline(pipeline, pool, pool.jobHelpers());
}

template void runPasses(const PassTables&, const Kernels&, std::int64_t, std::int64_t, ImageSize,
                        std::size_t, RowPipeline&, ThreadPool&, const LoadAndFilter&,
                        const RowIdentity&, std::vector<std::uint8_t>&);
template void runPasses(const PassTables&, const Kernels&, std::int64_t, std::int64_t, ImageSize,
                        std::size_t, RowPipeline&, ThreadPool&, const LoadAndFilter&,
                        const RowIdentity&, std::vector<std::uint16_t>&);

}  // namespace jumpbot
