#include "platform/stacktrace.h"

#include <backtrace.h>
#include <cxxabi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace jumpbot::platform {

namespace {

void ignoreError(void*, const char*, int) {}

// The reader of the executable's debug information, made once for the
// process; libbacktrace keeps it for the process's lifetime.
backtrace_state* traceState() {
  static backtrace_state* state = backtrace_create_state(nullptr, 1, ignoreError, nullptr);
  return state;
}

std::string demangled(const char* name) {
  if (name == nullptr) return "??";
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || plain == nullptr) return name;
  std::string result = plain;
  std::free(plain);
  return result;
}

// Source paths from the build machine read best from the source tree's
// "src/" folder on.
std::string_view shortPath(std::string_view path) {
  const std::size_t at = path.rfind("/src/");
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

void keepSymbol(void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
  if (symbol != nullptr) *static_cast<std::string*>(data) = demangled(symbol);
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
  const std::string symbol = symbolAt(pc);
  std::string name = function != nullptr ? demangled(function) : symbol;
  if (function != nullptr && namesFunction(symbol, name)) name = symbol;
  if (name.empty()) {
    char address[32];
    std::snprintf(address, sizeof address, "?? (0x%jx)", static_cast<std::uintmax_t>(pc));
    name = address;
  }
  trace->text += name;
  if (filename != nullptr) {
    trace->text += " at ";
    trace->text += shortPath(filename);
    trace->text += ':';
    trace->text += std::to_string(lineno);
  }
  trace->text += '\n';
  // The calls below main belong to the C library's start-up.
  if (name == "main" || name.starts_with("main(")) trace->done = true;
  return 0;
}

}  // namespace

JUMPBOT_NOINLINE std::string currentStackTrace(int skip) {
  TraceText trace;
  backtrace_state* state = traceState();
  if (state != nullptr) {
    backtrace_full(state, 1 + skip, addFrame, ignoreError, &trace);
  }
  if (trace.text.empty()) trace.text = "(no trace available)\n";
  return trace.text;
}

}  // namespace jumpbot::platform
