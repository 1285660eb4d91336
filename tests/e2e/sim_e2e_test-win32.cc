// jumpbot.exe, unchanged, playing the simulated phone on Windows: the
// simulator's adb.exe is found through PATH, as a user's adb is.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "locate/texts.h"
#include "app/texts.h"
#include "base/format.h"
#include "bridge/texts.h"
#include "platform/fs.h"
#include "testing/child.h"
#include "testing/files.h"
#include "testing/installation.h"
#include "testing/log.h"

namespace jumpbot {
namespace {

using test::logMessages;
using test::startsWithHeader;

const std::string kPrompt(kCoefficientPrompt);
const std::string kCoefficientLine = formatString(kCoefficientLineFormat, {2.04});
const std::string kNoPiece(kNoJumpCubeText);

using test::linesOf;

// The program installed in folders with blanks and Chinese in their names,
// as "Program Files" and a user's folders may have: the program in
// "程序 bin", the simulator's adb.exe in "platform tools 工具", which PATH
// lists first, and "工作 work" as the working directory.
class WindowsInstallation : public test::Installation {
 public:
  WindowsInstallation() : Installation(JUMPBOT_EXE, {"程序 bin", "platform tools 工具", "工作 work"}) {
    installAdb(PHONE_SIM_ADB);
  }

  // The command lines the phone was given, one per call: the arguments and
  // the exit status, separated by tabs.
  std::vector<std::string> calls() const {
    std::vector<std::string> calls;
    for (const std::string& line : linesOf(test::readFile(path("phone/calls.log")))) {
      calls.push_back(line.substr(line.find('\t') + 1));
    }
    return calls;
  }

  // Runs the program against the simulated phone, its home in the
  // installation, with the given JUMPSIM_* settings.
  test::ChildResult run(const std::map<std::string, std::string>& settings,
                        test::ChildOptions options) const {
    options.env["JUMPSIM_HOME"] = path("phone");
    options.env["JUMPSIM_SEED"] = "7";
    for (const auto& [name, value] : settings) options.env[name] = value;
    return Installation::run(std::move(options));
  }
};

TEST(WindowsPlayTest, OneJumpIsPressedThenTheGameOverFrameEndsTheRun) {
  WindowsInstallation app;
  test::ChildOptions options;
  options.input = "2.04\n";
  const test::ChildResult result = app.run({{"JUMPSIM_MAX_JUMPS", "1"}}, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  EXPECT_EQ(result.standardError, "");

  ASSERT_TRUE(result.standardOutput.starts_with(kPrompt)) << result.standardOutput;
  const std::string console = result.standardOutput.substr(kPrompt.size());
  EXPECT_TRUE(startsWithHeader(console)) << console;
  const std::vector<std::string> messages = logMessages(console);
  ASSERT_EQ(messages.size(), 3u) << console;
  EXPECT_EQ(messages[0], kCoefficientLine);
  EXPECT_TRUE(messages[1].starts_with("from:[")) << messages[1];
  EXPECT_NE(messages[1].find("] to:["), std::string::npos) << messages[1];
  EXPECT_TRUE(messages[1].ends_with("ms")) << messages[1];
  EXPECT_EQ(messages[2], kNoPiece);
  EXPECT_EQ(console.find('\r'), std::string::npos) << "line feeds only";
  // The log beside the executable has the same lines.
  EXPECT_EQ(logMessages(test::readFile(app.logFile())), messages);

  // Each argument reached adb.exe as it was given: no pattern expanded, no
  // quote added or lost.
  const std::size_t at = messages[1].find(" press:") + 7;
  const std::string ms = messages[1].substr(at, messages[1].size() - 2 - at);
  const std::vector<std::string> cycle = {
      "shell\trm\t/sdcard/jump*.png\t0",
      "shell\tscreencap\t-p\t/sdcard/jump.png\t0",
      "pull\t/sdcard/jump.png\t.\t0",
  };
  std::vector<std::string> expected = cycle;
  expected.push_back("shell\tinput\tswipe\t320\t410\t320\t410\t" + ms + "\t0");
  expected.insert(expected.end(), cycle.begin(), cycle.end());
  EXPECT_EQ(app.calls(), expected);

  // The second cycle archived the first screenshot beside the log; the
  // last one stays in the working directory with its reduced copy.
  EXPECT_TRUE(test::isRegularFile(app.path("工作 work/jump.png")));
  EXPECT_TRUE(test::isRegularFile(app.path("工作 work/jump.720.png")));
  std::vector<std::string> archived;
  ASSERT_TRUE(platform::listDirectory(app.path("程序 bin/debugger"), &archived).ok());
  ASSERT_EQ(archived.size(), 2u);
  EXPECT_EQ(archived[1], "debug.log");
  EXPECT_TRUE(archived[0].ends_with(".png")) << archived[0];
  EXPECT_EQ(archived[0].find_first_not_of("0123456789"), archived[0].size() - 4) << archived[0];
}

TEST(WindowsPlayTest, AFailedCaptureEndsThroughTheCrashHandlerAfterEnter) {
  WindowsInstallation app;
  test::ChildOptions options;
  options.input = "2.04\n";
  options.laterInput = {std::string(kCrashText), "\n"};
  options.closeInput = false;
  const test::ChildResult result = app.run({{"JUMPSIM_FAIL", "screencap"}}, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  EXPECT_GT(result.laterInputAtMs, 0);

  ASSERT_TRUE(result.standardOutput.starts_with(kPrompt)) << result.standardOutput;
  std::string console = result.standardOutput.substr(kPrompt.size());
  // The crash text comes last, after the logged fault.
  ASSERT_TRUE(console.ends_with(kCrashText)) << console;
  console.resize(console.size() - kCrashText.size());
  const std::vector<std::string> messages = logMessages(console);
  ASSERT_EQ(messages.size(), 2u) << console;
  EXPECT_EQ(messages[0], kCoefficientLine);
  const std::string failure = std::string(kCaptureFailureText) + ": ";
  ASSERT_TRUE(messages[1].starts_with(failure)) << messages[1];
  // The trace names the function that raised the fault first, then its
  // callers down to main.
  const std::string trace = messages[1].substr(failure.size());
  EXPECT_NE(trace.substr(0, trace.find('\n')).find("captureScreen"), std::string::npos) << trace;
  EXPECT_NE(trace.find("runJumpCycle"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\nmain"), std::string::npos) << trace;
  EXPECT_EQ(logMessages(test::readFile(app.logFile())), messages);
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"shell\trm\t/sdcard/jump*.png\t0",
                                                   "shell\tscreencap\t-p\t/sdcard/jump.png\t1"}));

  // Without Enter it goes on waiting.
  options.laterInput = {std::string(kCrashText), "keys without enter"};
  // Long enough that Wine on a busy machine reaches the wait well before.
  options.timeoutSeconds = 20;
  const test::ChildResult waiting = app.run({{"JUMPSIM_FAIL", "screencap"}}, options);
  EXPECT_TRUE(waiting.timedOut);
  EXPECT_TRUE(waiting.standardOutput.ends_with(kCrashText)) << waiting.standardOutput;
}

TEST(WindowsPlayTest, WithoutStandardOutputTheLogFileStillGetsEveryLineOnce) {
  WindowsInstallation app;
  test::ChildOptions options;
  options.input = "2.04\n\n";
  options.withoutStandardOutput = true;
  const test::ChildResult result = app.run({{"JUMPSIM_FAIL", "screencap"}}, options);
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  const std::string file = test::readFile(app.logFile());
  const std::vector<std::string> messages = logMessages(file);
  ASSERT_EQ(messages.size(), 2u) << file;
  EXPECT_EQ(messages[0], kCoefficientLine);
  EXPECT_TRUE(messages[1].starts_with(std::string(kCaptureFailureText) + ": ")) << messages[1];
  EXPECT_TRUE(startsWithHeader(file)) << file;
  EXPECT_EQ(file.find(kPrompt), std::string::npos);
  EXPECT_EQ(file.find(std::string(kCrashText)), std::string::npos);
}

TEST(WindowsPlayTest, AnUnreadableCoefficientEndsWithStatusOne) {
  const struct {
    std::string input;
    std::string message;
  } cases[] = {{"\n", std::string(kUnexpectedNewlineText)},
                 {"", std::string(kEndOfInputText)},
                 {"2.04abc\r\n", std::string(kExpectedNewlineText)}};
  for (const auto& c : cases) {
    WindowsInstallation app;
    test::ChildOptions options;
    options.input = c.input;
    const test::ChildResult result = app.run({}, options);
    EXPECT_EQ(result.exitStatus, 1) << c.input;
    ASSERT_TRUE(result.standardOutput.starts_with(kPrompt)) << result.standardOutput;
    EXPECT_EQ(logMessages(result.standardOutput.substr(kPrompt.size())),
              std::vector<std::string>{c.message});
    EXPECT_TRUE(app.calls().empty());
  }
}

TEST(WindowsPlayTest, CtrlCEndsTheProgramWithStatusTwo) {
  const struct {
    const char* when;
    std::map<std::string, std::string> settings;
    std::string input;
    std::string shown;  // Ctrl+C once standard output holds this
  } cases[] = {
      {"at the prompt", {}, "", kPrompt},
      {"in the crash wait", {{"JUMPSIM_FAIL", "screencap"}}, "2.04\n", std::string(kCrashText)},
  };
  for (const auto& c : cases) {
    WindowsInstallation app;
    test::ChildOptions options;
    options.input = c.input;
    options.closeInput = false;  // the program waits for more
    options.interruptAfterOutput = c.shown;
    options.timeoutSeconds = 20;
    const test::ChildResult result = app.run(c.settings, options);
    EXPECT_FALSE(result.timedOut) << c.when;
    EXPECT_EQ(result.exitStatus, 2) << c.when;
    EXPECT_EQ(result.standardError, "") << c.when;
  }
}

}  // namespace
}  // namespace jumpbot
