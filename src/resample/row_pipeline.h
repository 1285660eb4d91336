#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "base/thread_pool.h"

namespace jumpbot {

// A two-pass filter over a stream of source rows, as the resampler runs it:
// the caller reads the source rows one by one from the top; a first pass
// turns each source row into a filtered row; a second pass makes each output
// row from the filtered rows of its window. Rows live in two rings, so the
// whole source is never held.
struct RowPipeline {
  std::int64_t sourceRows = 0;
  // Output row y reads the filtered rows windowBegin[y] .. windowEnd[y] - 1.
  // Both are nondecreasing in y, every window is non-empty and inside
  // 0 .. sourceRows, and both spans have one entry per output row.
  std::span<const std::int64_t> windowBegin;
  std::span<const std::int64_t> windowEnd;
  // Source rows read and not yet through the first pass: source row r is
  // held in slot r % readRing. At least 8.
  std::int64_t readRing = 0;
  // Filtered rows held at once: filtered row r is held in slot
  // r % filteredRing. At least smallestFilteredRing() of the windows.
  std::int64_t filteredRing = 0;
  // Reads source row `row` into its slot; called on the calling thread for
  // the rows 0 .. sourceRows - 1 in order. May throw.
  std::function<void(std::int64_t row)> read;
  // The first pass of the source rows begin .. end - 1, and the second pass
  // of the output rows begin .. end - 1, run by `worker` (the pool's worker
  // number, or the pool's threads() for the caller), which may use scratch
  // space of its own. Must not throw.
  std::function<void(std::int64_t begin, std::int64_t end, unsigned worker)> first;
  std::function<void(std::int64_t begin, std::int64_t end, unsigned worker)> second;
};

// The fewest filtered rows with which runRowPipeline always goes on: the
// widest span of filtered rows that one batch of output rows reads, plus a
// batch of source rows.
std::int64_t smallestFilteredRing(std::span<const std::int64_t> windowBegin,
                                  std::span<const std::int64_t> windowEnd);

// Runs `pipeline` with the workers of `pool` and returns when every output
// row is made. The caller reads on while the workers filter, in batches of
// rows taken as soon as their input is ready, so no round waits for the
// slowest worker; the caller waits only when the read ring is full, and then
// and at the end filters batches itself rather than wait for a worker to
// wake. A pool without threads runs everything on the caller. When `read`
// throws, the fault passes out once every worker has stopped. The pool must
// run no other job meanwhile.
void runRowPipeline(const RowPipeline& pipeline, WorkerPool& pool);

}  // namespace jumpbot
