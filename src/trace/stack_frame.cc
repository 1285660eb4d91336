// The text of a trace: one line a call, short paths, demangled names (see stack_frame.h).
#include "trace/stack_frame.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace jumpbot::trace {

namespace {

// Source paths from the build machine read best from the source tree's
// "src" folder on, whichever separator the build machine uses.
std::string_view shortPath(std::string_view path) {
  std::size_t at = path.rfind("/src/");
  const std::size_t back = path.rfind("\\src\\");
  // The later match wins: C:\src\jumpbot\src\app\entry.cc becomes src\app\entry.cc.
  if (back != std::string_view::npos && (at == std::string_view::npos || back > at)) at = back;
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

}  // namespace

bool appendStackFrame(const StackFrame& frame, std::string* trace) {
  if (frame.function.empty()) {
    char address[32];
    std::snprintf(address, sizeof address, "?? (0x%jx)",
                  static_cast<std::uintmax_t>(frame.address));
    *trace += address;
  } else {
    *trace += frame.function;
  }
  if (!frame.file.empty()) {
    *trace += " at ";
    *trace += shortPath(frame.file);
    *trace += ':';
    *trace += std::to_string(frame.line);
  }
  *trace += '\n';
  // The open parenthesis keeps mainLoop() from ending the trace.
  return frame.function != "main" && !frame.function.starts_with("main(");
}

std::string finishedTrace(std::string trace) {
  if (trace.empty()) trace = "(no trace available)\n";
  return trace;
}

std::string demangledName(std::string_view name) {
  // Without the prefix check the demangler would also accept type encodings and turn "i" into
  // "int".
  if (!name.starts_with("_Z")) return std::string(name);
  const std::string mangled(name);
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, so it must be released with free.
  const std::unique_ptr<char, decltype(&std::free)> plain(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
  if (status != 0 || plain == nullptr) return mangled;
  return plain.get();
}

}  // namespace jumpbot::trace
