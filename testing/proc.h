// What Linux lists of this process under /proc/self: descriptors and threads.
#pragma once

// What Linux lists of this process under /proc/self, for the tests that
// check that work leaves no thread or descriptor behind.

#include <cstddef>
#include <optional>

namespace jumpbot::test {

// The entries of a /proc/self folder: "fd" for the open descriptors (listing
// them opens one more, the same one each time), "task" for the threads.
// std::nullopt on every system but Linux, or where the folder cannot be read.
std::optional<std::size_t> procEntries(const char* folder);

// The fewest threads listed over a tenth of a second: a thread that has just
// been joined may still be listed for a moment, one left running stays.
// std::nullopt where the system does not list threads.
std::optional<std::size_t> settledThreads();

}  // namespace jumpbot::test
