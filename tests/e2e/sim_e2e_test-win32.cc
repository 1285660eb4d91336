// jumpbot.exe, unchanged, playing the simulated phone on Windows: the
// simulator's adb.exe is found through PATH, as a user's adb is.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/crash_handler.h"
#include "bridge/commands.h"
#include "platform/fs.h"
#include "platform/testing.h"
#include "testing/e2e_support.h"

namespace jumpbot {
namespace {

using e2e::logMessages;
using e2e::startsWithHeader;

const std::string kPrompt = "请输入跳跃系数(推荐值 2.04):";
const std::string kCoefficientLine = "当前跳跃系数为 2.040000";
const std::string kNoPiece = "找不到起点，请把 debugger 目录打包发给开发者检查问题。";

using testing::linesOf;

// A temporary installation whose folders have blanks and Chinese in their
// names, as "Program Files" and a user's folders may: the program in
// "程序 bin", the simulator's adb.exe in "platform tools 工具", which PATH
// lists first, and "工作 work" as the working directory.
class WindowsInstallation {
 public:
  WindowsInstallation() {
    for (const char* name : {"程序 bin", "platform tools 工具", "工作 work"}) {
      testing::makeDirectory(dir_.file(name));
    }
    copy(JUMPBOT_EXE, exe());
    copy(PHONE_SIM_ADB, dir_.file("platform tools 工具/adb.exe"));
  }

  std::string exe() const { return dir_.file("程序 bin/jumpbot.exe"); }
  std::string path(const std::string& name) const { return dir_.file(name); }
  std::string logFile() const { return dir_.file("程序 bin/debugger/debug.log"); }
  // The command lines the phone was given, one per call: the arguments and
  // the exit status, separated by tabs.
  std::vector<std::string> calls() const {
    std::vector<std::string> calls;
    for (const std::string& line : linesOf(testing::readFile(dir_.file("phone/calls.log")))) {
      calls.push_back(line.substr(line.find('\t') + 1));
    }
    return calls;
  }

  testing::ChildResult run(const std::map<std::string, std::string>& settings,
                           testing::ChildOptions options) const {
    options.workingDirectory = dir_.file("工作 work");
    std::string path = dir_.file("platform tools 工具");
    if (const char* system = std::getenv("PATH")) path += std::string(";") + system;
    options.env["PATH"] = path;
    options.env["JUMPSIM_HOME"] = dir_.file("phone");
    options.env["JUMPSIM_SEED"] = "7";
    for (const auto& [name, value] : settings) options.env[name] = value;
    return testing::runChild(exe(), {}, options);
  }

 private:
  static void copy(const std::string& from, const std::string& to) {
    const std::string program = testing::readFile(from);
    ASSERT_FALSE(program.empty()) << "cannot read " << from;
    testing::writeFile(to, program);
  }

  testing::TempDir dir_;
};

TEST(WindowsPlayTest, OneJumpIsPressedThenTheGameOverFrameEndsTheRun) {
  WindowsInstallation app;
  testing::ChildOptions options;
  options.input = "2.04\n";
  const testing::ChildResult result = app.run({{"JUMPSIM_MAX_JUMPS", "1"}}, options);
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
  EXPECT_EQ(logMessages(testing::readFile(app.logFile())), messages);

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
  EXPECT_TRUE(testing::isRegularFile(app.path("工作 work/jump.png")));
  EXPECT_TRUE(testing::isRegularFile(app.path("工作 work/jump.720.png")));
  std::vector<std::string> archived;
  ASSERT_TRUE(platform::listDirectory(app.path("程序 bin/debugger"), &archived).ok());
  ASSERT_EQ(archived.size(), 2u);
  EXPECT_EQ(archived[1], "debug.log");
  EXPECT_TRUE(archived[0].ends_with(".png")) << archived[0];
  EXPECT_EQ(archived[0].find_first_not_of("0123456789"), archived[0].size() - 4) << archived[0];
}

TEST(WindowsPlayTest, AFailedCaptureEndsThroughTheCrashHandlerAfterEnter) {
  WindowsInstallation app;
  testing::ChildOptions options;
  options.input = "2.04\n";
  options.laterInput = {std::string(kCrashText), "\n"};
  options.closeInput = false;
  const testing::ChildResult result = app.run({{"JUMPSIM_FAIL", "screencap"}}, options);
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
  EXPECT_EQ(logMessages(testing::readFile(app.logFile())), messages);
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"shell\trm\t/sdcard/jump*.png\t0",
                                                   "shell\tscreencap\t-p\t/sdcard/jump.png\t1"}));

  // Without Enter it goes on waiting.
  options.laterInput = {std::string(kCrashText), "keys without enter"};
  // Long enough that Wine on a busy machine reaches the wait well before.
  options.timeoutSeconds = 20;
  const testing::ChildResult waiting = app.run({{"JUMPSIM_FAIL", "screencap"}}, options);
  EXPECT_TRUE(waiting.timedOut);
  EXPECT_TRUE(waiting.standardOutput.ends_with(kCrashText)) << waiting.standardOutput;
}

TEST(WindowsPlayTest, AnUnreadableCoefficientEndsWithStatusOne) {
  const struct {
    std::string input;
    std::string message;
  } cases[] = {{"\n", "unexpected newline"}, {"", "EOF"}, {"2.04abc\r\n", "expected newline"}};
  for (const auto& c : cases) {
    WindowsInstallation app;
    testing::ChildOptions options;
    options.input = c.input;
    const testing::ChildResult result = app.run({}, options);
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
    testing::ChildOptions options;
    options.input = c.input;
    options.closeInput = false;  // the program waits for more
    options.interruptAfterOutput = c.shown;
    options.timeoutSeconds = 20;
    const testing::ChildResult result = app.run(c.settings, options);
    EXPECT_FALSE(result.timedOut) << c.when;
    EXPECT_EQ(result.exitStatus, 2) << c.when;
    EXPECT_EQ(result.standardError, "") << c.when;
  }
}

}  // namespace
}  // namespace jumpbot
