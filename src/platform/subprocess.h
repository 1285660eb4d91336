// Child processes: finding a program, Child, and runProcess with its kept output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace jumpbot::platform {

// Finds the program `name` (a bare name without directory) the way the
// platform's command search does, anew on every call: each directory listed
// in PATH in order; the working directory only when PATH lists it (on POSIX
// an empty entry or "." does); the first executable regular file wins, links
// are followed, and directories and files without an execute bit are
// skipped. Sets *path to the program's path (for the working directory
// "./<name>"). When nothing is found the failure is absent, with the text
// `exec: "<name>": executable file not found in $PATH`. An unset or empty
// PATH finds nothing. A name that holds a separator is taken as it stands.
Status findProgram(const std::string& name, std::string* path);

// How much of each of a child's output streams runProcess keeps: the first
// 1 MiB. The rest is read and dropped, so that memory stays bounded however
// much the child prints.
inline constexpr std::size_t kMaxKeptOutputBytes = std::size_t{1} << 20;

// What a child wrote (for runProcess: the first kMaxKeptOutputBytes of each
// stream).
struct ProcessOutput {
  std::string standardOutput;
  std::string standardError;
};

// How Child::start sets up a child.
struct ChildSetup {
  // Standard input: a pipe that writeInput() feeds, or else the null device.
  bool pipeInput = false;
  // The child's working directory; empty: this process's.
  std::string workingDirectory;
  // Changes to this process's environment for the child: a value sets the
  // variable, nullopt removes it. Empty: the environment as it is.
  std::map<std::string, std::optional<std::string>> environment;
  // Whether interrupt() is to reach the child. On Windows the child then
  // starts in a process group of its own or, when this process has no
  // console (its output redirected), in a console of its own that
  // interrupt() attaches to; in that case this process lets go of its
  // console and ignores Ctrl+C from the first such start on.
  bool interruptible = false;
  // Whether the child starts without standard output (POSIX: descriptor 1
  // closed; Windows: no standard output handle); readOutput then sees that
  // stream end at once.
  bool closedStandardOutput = false;
};

// A child process started with pipes to its standard streams, and this
// process's ends of them. The child inherits no descriptor of this process
// but the three standard ones it is given, and starts with the default
// action for the signals this process ignores or catches for itself (on
// POSIX: SIGPIPE, SIGINT) and none blocked. A child still running when the
// object is destroyed is killed and waited for.
class Child {
 public:
  Child();
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts the program at `path` with `args` as separate arguments, with no
  // shell in between. Fails when it cannot be started; *child then holds
  // nothing.
  static Status start(const std::string& path, const std::vector<std::string>& args,
                      const ChildSetup& setup, Child* child);

  // Writes all of `bytes` to the child's standard input (a piped one).
  // Fails when the child has closed it or ended; on POSIX the caller must
  // ignore SIGPIPE for that (initializeProcess does).
  Status writeInput(std::string_view bytes);

  // Closes the child's standard input: it reads the end of its input.
  void closeInput();

  // Waits at most `timeoutMilliseconds` (a negative number: as long as it
  // takes) until either output stream has something or reaches its end, or
  // the child ends, and appends what came to *output. Once the child has
  // ended, what its pipes hold is read and both streams end, without
  // waiting for any other process (one the child left running) that still
  // holds them. *more tells whether either stream may still bring more.
  // Fails when reading fails.
  Status readOutput(int timeoutMilliseconds, ProcessOutput* output, bool* more);

  // Stops reading, so that the child never blocks on a full pipe: this
  // process's ends of the output pipes are closed and the child's further
  // writes fail.
  void closeOutput();

  // Interrupts the child as Ctrl+C at a console does (POSIX: SIGINT); see
  // ChildSetup::interruptible.
  void interrupt();

  // Ends the child at once.
  void kill();

  // Waits for the child to end. Succeeds when it exited with status 0;
  // otherwise fails with how it ended ("exit status 3", "signal: killed")
  // or why waiting failed. *exitStatus, when given, is set to its exit
  // status, or -1 when it ended otherwise (a signal). *peakResidentBytes,
  // when given, is set to the most memory it held resident at once (on
  // POSIX the largest of it and the children it waited for), or 0 when the
  // system does not tell.
  Status wait(int* exitStatus = nullptr, std::int64_t* peakResidentBytes = nullptr);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Runs the program at `path` with `args` as separate arguments, with no
// shell in between, in the working directory and environment of this
// process. Its standard input is the null device; both output streams are
// read concurrently until the child has ended and what they then hold is
// read, then the child is waited for (a Child with the default setup): a
// process the child left running that still holds the streams does not
// hold up the call. Fails when
// the program cannot be started, reading or waiting fails, or the exit
// status is not 0 ("exit status 3", "signal: killed"). Inherits no
// descriptor of this process but the three standard ones it is given, and
// starts with the default action for the signals this process ignores or
// catches for itself (on POSIX: SIGPIPE, SIGINT) and none blocked. *output
// holds the start of what was read (see kMaxKeptOutputBytes), on failure
// too; a null `output` drops it. `started`, when given, is called once the
// child has started, before its output is read and it is waited for (not
// when it cannot be started); should it raise, the child is killed and
// waited for, and the exception passes out.
Status runProcess(const std::string& path, const std::vector<std::string>& args,
                  ProcessOutput* output, const std::function<void()>& started = {});

}  // namespace jumpbot::platform
