// A copy with stores that pass the cache by, for data other threads read next.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jumpbot {

// Copies the `bytes` bytes at `from` to `to` (the two must not overlap)
// with stores that pass this core's cache by, where the processor has
// them (SSE2; elsewhere a plain copy). For data that this thread writes and
// other threads read next: a plain store must first take each line back
// from the caches of the threads that read the data last, and theirs then
// take it from this core's. The stores are fenced before it returns, so
// that a lock or an atomic released after it publishes them as it does
// plain stores.
void streamCopy(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes);

}  // namespace jumpbot
