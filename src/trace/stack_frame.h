// The text of a trace, the same on every platform: one line per call, down to main.
#pragma once

// The text of a trace, the same on every platform: one line per call,
// "<function> at <file>:<line>", most recent first, down to `main`. The
// platform's own file (stacktrace-posix.cc, stacktrace-win32.cc) finds the
// calls and what the debug information says of them.

#include <cstdint>
#include <string>
#include <string_view>

namespace jumpbot::trace {

// One call as the debug information describes it.
struct StackFrame {
  std::string function;        // demangled; empty when unknown
  std::string file;            // as the debug information has it; empty when unknown
  unsigned line = 0;
  std::uintptr_t address = 0;  // shown in place of an unknown function
};

// Appends `frame` to `trace` as one line: the function (or "?? (0x<address>)"),
// then " at <file>:<line>" when the file is known, then a line feed; the
// file from the source tree's "src" folder on. False when the frame is the
// program's `main`, below which only the runtime's start-up lies: the trace
// ends there.
bool appendStackFrame(const StackFrame& frame, std::string* trace);

// `trace` as it is, or "(no trace available)\n" when it is empty.
std::string finishedTrace(std::string trace);

// The readable form of a mangled C++ symbol name ("_Z..."); any other name,
// and one that does not demangle, as it is.
std::string demangledName(std::string_view name);

}  // namespace jumpbot::trace
