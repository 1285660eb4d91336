#include "testing/child.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <stdexcept>

#include "platform/subprocess.h"

namespace jumpbot::test {

std::int64_t monotonicMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildOptions& options) {
#ifdef SIGPIPE
  // A child that ends before taking its input must not end the test.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  platform::ChildSetup setup;
  setup.pipeInput = true;
  setup.workingDirectory = options.workingDirectory;
  setup.environment = options.env;
  setup.interruptible = options.interruptAfterOutput.has_value();
  setup.closedStandardOutput = options.withoutStandardOutput;
  platform::Child child;
  const platform::Status started = platform::Child::start(program, args, setup, &child);
  if (!started.ok()) throw std::runtime_error("cannot start " + program + ": " + started.error());

  ChildResult result;
  platform::ProcessOutput output;
  auto closeInput = [&] {
    if (options.closeInput) child.closeInput();
  };
  bool laterPending = options.laterInput.has_value();
  bool interruptPending = options.interruptAfterOutput.has_value();
  // A failed write means that the child stopped reading; what it did is
  // what the test looks at.
  (void)child.writeInput(options.input);
  if (!laterPending) closeInput();

  const std::int64_t deadline = monotonicMilliseconds() + options.timeoutSeconds * 1000;
  for (bool more = true; more;) {
    const std::int64_t left = deadline - monotonicMilliseconds();
    if (left <= 0) {
      result.timedOut = true;
      child.kill();
      break;
    }
    if (!child.readOutput(static_cast<int>(std::min<std::int64_t>(left, 100)), &output, &more).ok()) {
      break;
    }
    if (laterPending && output.standardOutput.find(options.laterInput->first) != std::string::npos) {
      (void)child.writeInput(options.laterInput->second);
      result.laterInputAtMs = monotonicMilliseconds();
      laterPending = false;
      closeInput();
    }
    if (interruptPending &&
        output.standardOutput.find(*options.interruptAfterOutput) != std::string::npos) {
      child.interrupt();
      interruptPending = false;
    }
  }
  child.closeOutput();
  (void)child.wait(&result.exitStatus, &result.peakResidentBytes);
  result.endedAtMs = monotonicMilliseconds();
  child.closeInput();
  result.standardOutput = std::move(output.standardOutput);
  result.standardError = std::move(output.standardError);
  return result;
}

}  // namespace jumpbot::test
