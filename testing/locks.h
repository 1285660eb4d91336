// Who waits for a file lock, as the system lists it.
#pragma once

// Who waits for a file lock, as the system lists it, for the tests that
// must know that another process has come to a lock they hold.

#include <cstddef>
#include <optional>
#include <string>

namespace jumpbot::test {

// How many requests, of any process, wait now for a lock that someone holds
// on the file at `path` (Linux lists them in /proc/locks). std::nullopt
// where the system does not list them, or the file or the list cannot be
// read.
std::optional<std::size_t> lockWaiters(const std::string& path);

}  // namespace jumpbot::test
