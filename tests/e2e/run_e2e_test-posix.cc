// The built program, run end to end with a stand-in adb.

#include <gtest/gtest.h>

#include "app/texts.h"
#include "locate/texts.h"
#include "base/format.h"
#include "bridge/texts.h"
#include "testing/adb.h"
#include "testing/files.h"
#include "testing/installation.h"
#include "testing/log.h"

namespace jumpbot {
namespace {

using test::adbCallRecords;
using test::ChildOptions;
using test::ChildResult;
using test::logMessages;
using test::startsWithHeader;

// The built program installed with the stand-in adb that each test steers
// through the environment.
class SteeredInstallation : public test::Installation {
 public:
  SteeredInstallation() : Installation(JUMPBOT_EXE) { writeStandInAdb(test::kSteeredAdbBody); }
};

const std::string kPrompt(kCoefficientPrompt);
const std::string kCaptureText(kCaptureFailureText);
// Built with the program's own format and formatter, from the same 2.04 that captureFails() types,
// so the two must change together.
const std::string kCoefficientLine = formatString(kCoefficientLineFormat, {2.04});

// Options for a run whose capture fails, so that it ends in the crash
// handler; then Enter ends its wait.
ChildOptions captureFails() {
  ChildOptions options;
  options.env["ADB_CAPTURE_STATUS"] = "1";
  // The first line answers the coefficient prompt. The empty second line is already waiting when
  // the crash handler reads, so the run ends without laterInput.
  options.input = "2.04\n\n";
  return options;
}

TEST(RunTest, LogsBesideTheExecutableAndAppendsAcrossRuns) {
  SteeredInstallation app;
  const ChildResult first = app.run(captureFails());
  ASSERT_EQ(first.exitStatus, 0) << first.standardOutput << first.standardError;
  EXPECT_TRUE(test::isDirectory(app.path("bin/debugger")));
  // The program runs in work but is installed in bin, so this tells a log placed by the
  // executable's path from one placed by the current directory.
  EXPECT_FALSE(test::isDirectory(app.path("work/debugger")));
  const std::string afterFirst = test::readFile(app.logFile());
  const std::vector<std::string> firstLines = logMessages(afterFirst);
  // One message for the coefficient and one for the crash. The crash's trace spans several lines
  // but counts as a single message.
  ASSERT_EQ(firstLines.size(), 2u) << afterFirst;
  EXPECT_EQ(firstLines[0], kCoefficientLine);

  const ChildResult second = app.run(captureFails());
  ASSERT_EQ(second.exitStatus, 0);
  const std::string afterSecond = test::readFile(app.logFile());
  // The old content must survive as an exact prefix, which a log truncated on opening would fail.
  // With two messages from each run the file then holds 2 + 2 = 4.
  EXPECT_EQ(afterSecond.substr(0, afterFirst.size()), afterFirst);
  EXPECT_EQ(logMessages(afterSecond).size(), 4u) << afterSecond;
}

TEST(RunTest, CaptureFailureIsLoggedWithATraceThenTheCrashText) {
  SteeredInstallation app;
  const ChildResult result = app.run(captureFails());
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  // The prompt has no log header, so it is checked and cut off here before the rest is split into
  // messages.
  ASSERT_EQ(result.standardOutput.substr(0, kPrompt.size()), kPrompt);
  const std::string console = result.standardOutput.substr(kPrompt.size());
  // Guards the unsigned subtractions below: with a shorter console they would wrap round and
  // substr would throw.
  ASSERT_GE(console.size(), kCrashText.size());
  // The crash text comes last, on a line of its own, without a header.
  EXPECT_EQ(console.substr(console.size() - kCrashText.size()), kCrashText);
  const std::string logged = console.substr(0, console.size() - kCrashText.size());
  const std::vector<std::string> messages = logMessages(logged);
  ASSERT_EQ(messages.size(), 2u) << console;
  EXPECT_EQ(messages[0], kCoefficientLine);
  const std::string& crash = messages[1];
  ASSERT_EQ(crash.substr(0, kCaptureText.size() + 2), kCaptureText + ": ") << crash;
  // The trace names the function that raised the fault, then its callers.
  const std::string trace = crash.substr(kCaptureText.size() + 2);
  // Only the first line of the trace is searched, so finding captureScreen further down among the
  // callers would not be enough.
  EXPECT_NE(trace.substr(0, trace.find('\n')).find("captureScreen"), std::string::npos) << trace;
  EXPECT_NE(trace.find("runJumpCycle"), std::string::npos) << trace;
  // The leading line feed requires a trace line that begins with main, not a name that merely
  // contains it.
  EXPECT_NE(trace.find("\nmain"), std::string::npos) << trace;

  // The log file holds the same lines, but not the crash text.
  const std::string file = test::readFile(app.logFile());
  EXPECT_EQ(file.find(std::string(kCrashText)), std::string::npos);
  EXPECT_EQ(logMessages(file), messages);
  // adb's own output shows nowhere.
  EXPECT_EQ(result.standardOutput.find("adb chatter"), std::string::npos);
  EXPECT_EQ(file.find("adb chatter"), std::string::npos);
  // No copy or press was attempted after the failed capture.
  EXPECT_EQ(app.calls(), adbCallRecords({test::adbRemoveCall(), test::adbCaptureCall()}));
}

TEST(RunTest, TheCrashWaitEndsWithEnterOrEndOfInputOnly) {
  SteeredInstallation app;
  struct Case {
    std::string typed;  // after the crash text shows
    bool closeInput;
    bool stillWaiting;
  };
  const Case cases[] = {
      {"any text before enter\n", false, false},
      {"keys without enter", false, true},
      {"", true, false},  // end of input
  };
  // All cases share one installation, so its log and call record grow from run to run. The checks
  // therefore look only at each run's own result.
  for (const Case& c : cases) {
    ChildOptions options = captureFails();
    // Replaces the input from captureFails(), whose extra line feed would end the wait before the
    // case's own text is typed.
    options.input = "2.04\n";
    options.laterInput = {std::string(kCrashText), c.typed};
    options.closeInput = c.closeInput;
    // Long enough that a slow machine reaches the wait well before the end.
    options.timeoutSeconds = c.stillWaiting ? 8 : 60;
    const ChildResult result = app.run(options);
    // For the case without Enter, running into the timeout is the expected outcome, and its exit
    // status is not checked.
    EXPECT_EQ(result.timedOut, c.stillWaiting) << c.typed;
    if (!c.stillWaiting) {
      EXPECT_EQ(result.exitStatus, 0) << c.typed;
    }
    EXPECT_NE(result.standardOutput.find(std::string(kCrashText)), std::string::npos);
  }
}

TEST(RunTest, PlainFileNamedDebuggerLeavesTheConsoleLog) {
  SteeredInstallation app;
  // A plain file occupies the name the log directory needs, so no log file can be made there. The
  // run must leave that file untouched and go on with the console alone.
  test::writeFile(app.path("bin/debugger"), "not a directory");
  const ChildResult result = app.run(captureFails());
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_TRUE(test::isRegularFile(app.path("bin/debugger")));
  EXPECT_EQ(test::readFile(app.path("bin/debugger")), "not a directory");
  EXPECT_NE(result.standardOutput.find(kCoefficientLine + "\n"), std::string::npos);
  EXPECT_NE(result.standardOutput.find(kCaptureText), std::string::npos);
  EXPECT_EQ(result.standardError, "");
}

TEST(RunTest, ALineTheConsoleRejectsDoesNotReachTheLogFile) {
  SteeredInstallation app;
  // On Linux every write to /dev/full fails for lack of space, so each console line is rejected.
  // The log file is still created, but stays empty.
  const ChildResult result = app.runThroughShell(">/dev/full", captureFails());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(test::isRegularFile(app.logFile()));
  EXPECT_EQ(test::readFile(app.logFile()), "");
}

TEST(RunTest, UnreadableCoefficientExitsOneWithItsLineOnly) {
  struct Case {
    std::string input;
    std::string message;
  };
  // No number before the line feed, no input whatsoever, and a number followed by something other
  // than a line feed: in "2.04abc" the 2.04 is readable and the "a" is what fails.
  const Case cases[] = {{"\n", std::string(kUnexpectedNewlineText)},
                        {"", std::string(kEndOfInputText)},
                        {"2.04abc\n", std::string(kExpectedNewlineText)}};
  for (const Case& c : cases) {
    // A fresh installation for each case, since the log must hold exactly one message and the call
    // record must be empty.
    SteeredInstallation app;
    ChildOptions options;
    options.input = c.input;
    const ChildResult result = app.run(options);
    EXPECT_EQ(result.exitStatus, 1) << c.input;
    ASSERT_EQ(result.standardOutput.substr(0, kPrompt.size()), kPrompt);
    const std::string console = result.standardOutput.substr(kPrompt.size());
    EXPECT_TRUE(startsWithHeader(console)) << console;
    EXPECT_EQ(logMessages(console), std::vector<std::string>{c.message});
    EXPECT_EQ(console.find(std::string(kCrashText)), std::string::npos);
    EXPECT_EQ(logMessages(test::readFile(app.logFile())), std::vector<std::string>{c.message});
    EXPECT_EQ(app.calls(), "");  // no cycle ran
  }
}

TEST(RunTest, InterruptEndsTheProcessWithStatusTwo) {
  {
    SteeredInstallation app;
    ChildOptions atPrompt;
    // Input stays open because its end would finish the run at the prompt with status 1, as in the
    // test above, instead of leaving it there to be interrupted.
    atPrompt.closeInput = false;
    atPrompt.laterInput = {kPrompt, ""};
    atPrompt.interruptAfterOutput = kPrompt;
    const ChildResult result = app.run(atPrompt);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(test::readFile(app.logFile()), "");
  }
  {
    SteeredInstallation app;
    ChildOptions inCrashWait = captureFails();
    // Only the coefficient is typed: a second line feed would end the crash wait with status 0
    // before the interrupt could.
    inCrashWait.input = "2.04\n";
    inCrashWait.laterInput = {std::string(kCrashText), ""};
    // End of input ends the crash wait too, so it must be held back here as well.
    inCrashWait.closeInput = false;
    inCrashWait.interruptAfterOutput = std::string(kCrashText);
    const ChildResult result = app.run(inCrashWait);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 2);
  }
}

}  // namespace
}  // namespace jumpbot
