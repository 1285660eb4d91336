// The account a test runs a child as on POSIX (see child.h).
#include <unistd.h>

#include <atomic>

#include "testing/child.h"

namespace jumpbot::test {

bool mayChangeAccount() { return ::geteuid() == 0; }

ChildAccount isolatedAccount() {
  // Far above the numbers that systems give their users (Debian stops at
  // 59999 and 65534 for nobody), and below 2^32 - 1, which means "none":
  // a block of 100 numbers for each process ID (at most 2^22 on Linux).
  static std::atomic<unsigned> calls{0};
  const unsigned number = 3'000'000'000u + static_cast<unsigned>(::getpid()) % 4'000'000u * 100u +
                          calls.fetch_add(1) % 100u;
  return {number, number};
}

}  // namespace jumpbot::test
