// Who waits for a file lock: not listed on Windows (see locks.h).
#include "testing/locks.h"

namespace jumpbot::test {

// Windows lists no one who waits for a file lock.
std::optional<std::size_t> lockWaiters(const std::string&) { return std::nullopt; }

}  // namespace jumpbot::test
