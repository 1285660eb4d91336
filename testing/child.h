// Running a program as a child for a test, with its input, its output, a time limit and limits.
#pragma once

// Running a program as a child for a test: feeding its standard input,
// reading both output streams, interrupting it, and ending it when it takes
// too long.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jumpbot::test {

// A user and group to run a child as, by number (POSIX).
struct ChildAccount {
  unsigned uid = 0;
  unsigned gid = 0;
};

// How to run a child in runChild.
struct ChildOptions {
  std::string workingDirectory;                          // empty: this process's
  std::map<std::string, std::optional<std::string>> env;  // changes to this environment
  std::string input;                // written to standard input at the start
  // Written to standard input as soon as standard output holds `first`.
  std::optional<std::pair<std::string, std::string>> laterInput;
  // Whether standard input is closed (end of input) once all input is written;
  // otherwise it stays open until the child ends.
  bool closeInput = true;
  // Whether the child starts without standard output (POSIX: descriptor 1
  // closed; Windows: no standard output handle).
  bool withoutStandardOutput = false;
  // When set, the child is interrupted (SIGINT; Ctrl+C on Windows) as soon
  // as its standard output holds this text.
  std::optional<std::string> interruptAfterOutput;
  int timeoutSeconds = 60;  // the child is killed after this long
  // POSIX only: set in the child before the program starts. The account
  // (root only) becomes the child's real and effective user and group, with
  // no supplementary groups; the limits become both its soft and its hard
  // limit of the process count (RLIMIT_NPROC, which binds only users other
  // than root) and of the address space in bytes (RLIMIT_AS).
  std::optional<ChildAccount> account;
  std::optional<std::int64_t> processLimit;
  std::optional<std::int64_t> addressSpaceLimit;
};

// What a finished child did.
struct ChildResult {
  int exitStatus = -1;  // exit status, or -1 when it ended otherwise (a signal)
  // How it ended when not with status 0, as the platform tells it ("exit
  // status 3", "signal: terminated"); empty after status 0.
  std::string ending;
  bool timedOut = false;
  std::string standardOutput;
  std::string standardError;
  // Monotonic milliseconds when the later input was written (0 if never) and
  // when the child ended.
  std::int64_t laterInputAtMs = 0;
  std::int64_t endedAtMs = 0;
  // The most memory the child held resident at once, in bytes (on POSIX
  // the largest of it and the children it waited for).
  std::int64_t peakResidentBytes = 0;
};

// Whether this build runs under AddressSanitizer, whose shadow memory and
// quarantine of freed blocks make a child's resident memory say little about
// what the program itself holds; tests of memory bounds leave out that check
// then.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMemoryInstrumented = true;
#elif defined(__has_feature)
inline constexpr bool kMemoryInstrumented = __has_feature(address_sanitizer);
#else
inline constexpr bool kMemoryInstrumented = false;
#endif

// Runs `program` with `args`, feeding and reading its streams as `options`
// say, and waits for it.
ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildOptions& options = {});

#ifndef _WIN32
// Whether this process may run children as another account (it is root).
bool mayChangeAccount();

// An account of its own for each call: numbers that no user of the system
// has and no other call of this or another test process gives, so that a
// process limit counts only the processes of the child it is given to.
ChildAccount isolatedAccount();
#endif

// Monotonic milliseconds, for ordering events in tests.
std::int64_t monotonicMilliseconds();

}  // namespace jumpbot::test
