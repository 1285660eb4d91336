#pragma once

#include <cstddef>
#include <string>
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

// What a finished child wrote: the first kMaxKeptOutputBytes of each stream.
struct ProcessOutput {
  std::string standardOutput;
  std::string standardError;
};

// Runs the program at `path` with `args` as separate arguments, with no
// shell in between, in the working directory and environment of this
// process. Its standard input is the null device; both output streams are
// read concurrently to their end, then the child is waited for. Fails when
// the program cannot be started, reading or waiting fails, or the exit
// status is not 0 ("exit status 3", "signal: killed"). Inherits no
// descriptor of this process but the three standard ones it is given, and
// starts with the default action for the signals this process ignores or
// catches for itself (on POSIX: SIGPIPE, SIGINT) and none blocked. *output
// holds the start of what was read (see kMaxKeptOutputBytes), on failure
// too; a null `output` drops it.
Status runProcess(const std::string& path, const std::vector<std::string>& args,
                  ProcessOutput* output);

}  // namespace jumpbot::platform
