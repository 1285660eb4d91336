// The row pipeline: a two-pass filter over a stream of source rows, held in two rings.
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
  // r % filteredRing. At least smallestFilteredRing() of the windows. A
  // filtered row stays in its slot while an output row still to be made
  // reads it or a later row of its batch of the first pass, so that a row
  // may stand for another of its batch.
  std::int64_t filteredRing = 0;
  // Reads source row `row` into its slot; called on the calling thread for
  // the rows 0 .. sourceRows - 1 in order. May throw. Left empty when every
  // source row is there already (readRing then does not matter).
  std::function<void(std::int64_t row)> read;
  // The first pass of the source rows begin .. end - 1, and the second pass
  // of the output rows begin .. end - 1, run by `worker` (the pool's worker
  // number, or the pool's threads() for the caller), which may use scratch
  // space of its own. May throw, as read may.
  std::function<void(std::int64_t begin, std::int64_t end, unsigned worker)> first;
  std::function<void(std::int64_t begin, std::int64_t end, unsigned worker)> second;
};

// The fewest filtered rows with which runRowPipeline always goes on: the
// widest span of filtered rows that one batch of output rows reads, plus
// two batches of source rows.
std::int64_t smallestFilteredRing(std::span<const std::int64_t> windowBegin,
                                  std::span<const std::int64_t> windowEnd);

// Runs `pipeline` on the calling thread with up to `helpers` idle workers of
// `pool`, and returns when every output row is made. The caller reads on
// while the workers filter, in batches of rows taken as soon as their input
// is ready, so no round waits for the slowest worker; when the read ring is
// full, and at the end, the caller filters batches itself rather than wait
// for a worker to wake, and it waits only for a batch that a worker is
// running. Without helpers everything runs on the caller. When `read`,
// `first` or `second` throws, the first exception passes out (as
// ThreadPool::run raises it) once every worker has stopped.
void runRowPipeline(const RowPipeline& pipeline, ThreadPool& pool, unsigned helpers);

}  // namespace jumpbot
