// The kit's launcher: sets a child's resource limits and account, then runs
// the program in its own place (same process), so that the program starts
// with them. runChild starts it when a test asks for either.
//
//   launcher <uid> <gid> <process-limit> <address-space-bytes> <program> [args...]
//
// Each setting is a decimal number or "-" for none. It exits with 127 and a
// line on standard error when a setting cannot be made or the program
// cannot be run.

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "launcher: %s: %s\n", what, std::strerror(errno));
  return 127;
}

std::optional<unsigned long long> setting(const char* text) {
  if (std::strcmp(text, "-") == 0) return std::nullopt;
  return std::strtoull(text, nullptr, 10);
}

bool limit(int resource, unsigned long long value) {
  const rlimit both{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  return ::setrlimit(resource, &both) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: launcher <uid> <gid> <process-limit> <address-space> <program> [args...]\n");
    return 127;
  }
  const auto uid = setting(argv[1]);
  const auto gid = setting(argv[2]);
  const auto processes = setting(argv[3]);
  const auto addressSpace = setting(argv[4]);
  // The limits first, while root may still raise hard limits; then the
  // groups and the group before the user, which gives up the right to
  // change them.
  if (processes && !limit(RLIMIT_NPROC, *processes)) return fail("setrlimit(RLIMIT_NPROC)");
  if (addressSpace && !limit(RLIMIT_AS, *addressSpace)) return fail("setrlimit(RLIMIT_AS)");
  if (gid) {
    if (::setgroups(0, nullptr) != 0) return fail("setgroups");
    if (::setgid(static_cast<gid_t>(*gid)) != 0) return fail("setgid");
  }
  if (uid && ::setuid(static_cast<uid_t>(*uid)) != 0) return fail("setuid");
  ::execv(argv[5], argv + 5);
  return fail(argv[5]);
}
