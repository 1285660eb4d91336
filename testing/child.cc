// Running a child for a test: its input fed, both streams read, a time limit (see child.h).
#include "testing/child.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <utility>

#include "platform/subprocess.h"

namespace jumpbot::test {

std::int64_t monotonicMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

// The program and arguments that start `program` with `args` under the
// account and limits of `options`: the kit's launcher, which sets them and
// then runs the program in its place. `program` and `args` as they are
// when `options` asks for none.
std::pair<std::string, std::vector<std::string>> launched(const std::string& program,
                                                          const std::vector<std::string>& args,
                                                          const ChildOptions& options) {
  if (!options.account && !options.processLimit && !options.addressSpaceLimit) {
    return {program, args};
  }
#ifdef JUMPBOT_TEST_LAUNCHER
  auto setting = [](const auto& value) {
    return value ? std::to_string(*value) : std::string("-");
  };
  std::vector<std::string> launcherArgs = {
      options.account ? std::to_string(options.account->uid) : "-",
      options.account ? std::to_string(options.account->gid) : "-",
      setting(options.processLimit),
      setting(options.addressSpaceLimit),
      program,
  };
  launcherArgs.insert(launcherArgs.end(), args.begin(), args.end());
  return {JUMPBOT_TEST_LAUNCHER, launcherArgs};
#else
  throw std::runtime_error("accounts and resource limits of children are POSIX only");
#endif
}

}  // namespace

ChildResult runChild(const std::string& requestedProgram,
                     const std::vector<std::string>& requestedArgs, const ChildOptions& options) {
  const auto [program, args] = launched(requestedProgram, requestedArgs, options);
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
  result.ending = child.wait(&result.exitStatus, &result.peakResidentBytes).error();
  result.endedAtMs = monotonicMilliseconds();
  child.closeInput();
  result.standardOutput = std::move(output.standardOutput);
  result.standardError = std::move(output.standardError);
  return result;
}

}  // namespace jumpbot::test
