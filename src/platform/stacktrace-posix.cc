// The current thread's trace on POSIX, with libbacktrace (see stacktrace.h).
#include "platform/stacktrace.h"

#include <backtrace.h>

#include <cstdint>
#include <utility>

#include "trace/stack_frame.h"

namespace jumpbot::platform {

namespace {

void ignoreError(void*, const char*, int) {}

// The reader of the executable's debug information, made once for the
// process; libbacktrace keeps it for the process's lifetime.
backtrace_state* traceState() {
  static backtrace_state* state = backtrace_create_state(nullptr, 1, ignoreError, nullptr);
  return state;
}

void keepSymbol(void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
  if (symbol != nullptr) *static_cast<std::string*>(data) = trace::demangledName(symbol);
}

// The demangled name of the symbol that holds `pc`, from the symbol table;
// empty when there is none.
std::string symbolAt(std::uintptr_t pc) {
  std::string symbol;
  backtrace_syminfo(traceState(), pc, keepSymbol, ignoreError, &symbol);
  return symbol;
}

// Whether `qualified` (a demangled symbol) names the function `name`, the
// unqualified name that the debug information gives.
bool namesFunction(const std::string& qualified, const std::string& name) {
  const std::size_t at = qualified.find(name + "(");
  return at != std::string::npos && (at == 0 || (at >= 2 && qualified.compare(at - 2, 2, "::") == 0));
}

struct TraceText {
  std::string text;
  bool done = false;
};

int addFrame(void* data, std::uintptr_t pc, const char* filename, int lineno,
             const char* function) {
  auto* trace = static_cast<TraceText*>(data);
  if (trace->done) return 1;
  // The debug information names a function without its class and
  // namespace; the symbol table has the full name of the outermost function
  // at this address (inlined calls share it).
  trace::StackFrame frame;
  const std::string symbol = symbolAt(pc);
  frame.function = function != nullptr ? trace::demangledName(function) : symbol;
  if (function != nullptr && namesFunction(symbol, frame.function)) frame.function = symbol;
  if (filename != nullptr) frame.file = filename;
  frame.line = static_cast<unsigned>(lineno);
  frame.address = pc;
  trace->done = !trace::appendStackFrame(frame, &trace->text);
  return 0;
}

}  // namespace

JUMPBOT_NOINLINE std::string currentStackTrace(int skip) {
  TraceText trace;
  backtrace_state* state = traceState();
  if (state != nullptr) {
    backtrace_full(state, 1 + skip, addFrame, ignoreError, &trace);
  }
  return trace::finishedTrace(std::move(trace.text));
}

}  // namespace jumpbot::platform
