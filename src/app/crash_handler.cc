// The crash handler and the start-up runner: what a fault that ends the program logs and prints.
#include "app/crash_handler.h"

#include <exception>
#include <string>

#include "app/texts.h"
#include "base/fault.h"
#include "base/log.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/stacktrace.h"

namespace jumpbot {

namespace {

// Reads standard input up to and including a line feed, or to its end. A
// read that fails for want of memory ends the wait as a failed read does.
void waitForEnter() noexcept {
  try {
    for (;;) {
      const platform::InputByte in = platform::readStandardInputByte();
      if (in.kind != platform::InputByte::kByte || in.byte == '\n') return;
    }
  } catch (...) {
  }
}

// Writes `bytes` to standard output, or to standard error when `error`;
// a write that fails, for want of memory too, goes unnoticed.
void show(std::string_view bytes, bool error = false) noexcept {
  try {
    if (error) {
      (void)platform::writeStandardError(bytes);  // the console is best effort
    } else {
      (void)platform::writeStandardOutput(bytes);  // the console is best effort
    }
  } catch (...) {
  }
}

// The trace of the calling thread, or nothing when taking it fails (it
// allocates, and memory may be what ran out).
std::string currentTraceOrNothing() noexcept {
  try {
    return platform::currentStackTrace();
  } catch (...) {
    return std::string();
  }
}

// Logs "<message>: <trace>", prints the crash text and waits for Enter.
// Raises nothing: when the log line cannot be built for want of memory, the
// message alone goes to the console in its place.
void reportCrash(std::string_view message, std::string_view trace) noexcept {
  try {
    logPrintf(kCrashLineFormat, {message, trace});
  } catch (...) {
    show(message);
    show("\n");
  }
  show(kCrashText);
  waitForEnter();
}

// Writes the start-up diagnostic (its text, the error, the trace) to
// standard error piece by piece, building nothing, and ends the process
// with status 2.
[[noreturn]] void failStartup(std::string_view message, std::string_view trace) noexcept {
  show(kStartupFailedText, true);
  show(message, true);
  show("\n", true);
  show(trace, true);
  platform::exitProcess(2);
}

}  // namespace

void crashHandler(const std::function<void()>& body) {
  try {
    body();
  } catch (const Fault& fault) {
    reportCrash(fault.message(), fault.trace());
  } catch (const std::exception& broken) {
    reportCrash(broken.what(), currentTraceOrNothing());
  } catch (...) {
    reportCrash(kUnknownFaultText, currentTraceOrNothing());
  }
}

void runStartup(const std::function<void()>& init) {
  try {
    init();
  } catch (const Fault& fault) {
    failStartup(fault.message(), fault.trace());
  } catch (const std::exception& broken) {
    failStartup(broken.what(), currentTraceOrNothing());
  } catch (...) {
    failStartup(kUnknownFaultText, currentTraceOrNothing());
  }
}

}  // namespace jumpbot
