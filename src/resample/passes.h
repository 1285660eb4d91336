// The pass runner: both passes as one row pipeline, over rings sized by one plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/thread_pool.h"
#include "image/image.h"
#include "resample/filter_table.h"
#include "resample/kernels.h"
#include "resample/row_pipeline.h"

namespace jumpbot {

// The buffers that runPasses allocates besides its output, sized once: it
// allocates them from this, and passesBytes states their bytes from it.
struct PassPlan {
  // One per output row: the end of its window of filtered rows.
  std::vector<std::int64_t> windowEnd;
  // Filtered rows held at once (RowPipeline::filteredRing), each
  // `rowLength` floats, with where each is, its identity and whether it
  // was made of a row of one colour.
  std::int64_t filteredRing = 0;
  std::size_t rowLength = 0;
  // Threads with scratch of their own (every worker and the caller), each
  // a row of `scratchLength` floats for the first pass and `windowLength`
  // row pointers (two windows) for the second.
  std::size_t slots = 0;
  std::size_t scratchLength = 0;
  std::size_t windowLength = 0;
};

// The plan of runPasses over `tables` for a source `sourceWidth` wide
// reduced to `size`, `samples` a pixel, on a pool of `poolThreads` threads.
PassPlan planPasses(const PassTables& tables, std::int64_t sourceWidth, ImageSize size,
                    std::size_t samples, unsigned poolThreads);

// The most bytes runPasses holds besides its output: the buffers of
// planPasses(tables, ...) and the tables themselves.
std::int64_t passesBytes(const PassTables& tables, std::int64_t sourceWidth, ImageSize size,
                         std::size_t samples, unsigned poolThreads);

// Makes filtered row r into `into` with `scratch`, a row of sourceWidth *
// samples floats of the thread's own, and says whether it made it from a
// row of one colour with filterUniformRow, whose pixels of the same weights
// are the same.
using LoadAndFilter = std::function<bool(std::int64_t r, float* scratch, float* into)>;

// The first row of the run of equal source rows that row r is in (r itself
// when that is not known).
using RowIdentity = std::function<std::int64_t(std::int64_t r)>;

// Runs both passes of `tables` (`sourceWidth` x `sourceHeight` to `size`,
// `samples` (1 or 4) a pixel, results stored as T, std::uint8_t or
// std::uint16_t) on `kernels` as a row pipeline on `pool`, with up to its
// jobHelpers() workers: `pipeline` comes with its read step and read ring
// set, and loadAndFilter makes each filtered row. identity(r) is asked in
// the first pass of row r: rows of one identity give the same filtered
// rows, so a row of the identity of the row above it in its batch is not
// made again, and an output row whose window holds the same runs with the
// same weights as one before it in its batch is copied from it. The rows
// go into `output`, resized to hold them. A fault of loadAndFilter or of
// the pipeline's read passes out (see runRowPipeline).
template <typename T>
void runPasses(const PassTables& tables, const Kernels& kernels, std::int64_t sourceWidth,
               std::int64_t sourceHeight, ImageSize size, std::size_t samples,
               RowPipeline& pipeline, ThreadPool& pool, const LoadAndFilter& loadAndFilter,
               const RowIdentity& identity, std::vector<T>& output);

}  // namespace jumpbot
