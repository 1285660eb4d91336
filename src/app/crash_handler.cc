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

// Reads standard input up to and including a line feed, or to its end.
void waitForEnter() {
  for (;;) {
    const platform::InputByte in = platform::readStandardInputByte();
    if (in.kind != platform::InputByte::kByte || in.byte == '\n') return;
  }
}

void reportCrash(const std::string& message, const std::string& trace) {
  logPrintf(kCrashLineFormat, {message, trace});
  (void)platform::writeStandardOutput(kCrashText);  // the console is best effort
  waitForEnter();
}

}  // namespace

void crashHandler(const std::function<void()>& body) {
  try {
    body();
  } catch (const Fault& fault) {
    reportCrash(fault.message(), fault.trace());
  } catch (const std::exception& broken) {
    reportCrash(broken.what(), platform::currentStackTrace());
  } catch (...) {
    reportCrash(std::string(kUnknownFaultText), platform::currentStackTrace());
  }
}

void runStartup(const std::function<void()>& init) {
  try {
    init();
  } catch (const Fault& fault) {
    // Best effort: the exit status says that start-up failed in any case.
    (void)platform::writeStandardError(std::string(kStartupFailedText) + fault.message() + "\n" +
                                       fault.trace());
    platform::exitProcess(2);
  }
}

}  // namespace jumpbot
