// The built program under adverse conditions: closed standard streams, an
// adb that prints without end, a screenshot that is no regular file, and a
// log on a full disk.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/texts.h"
#include "locate/texts.h"
#include "base/format.h"
#include "bridge/texts.h"
#include "platform/fs.h"
#include "testing/adb.h"
#include "testing/files.h"
#include "testing/installation.h"
#include "testing/log.h"

namespace jumpbot {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::logMessages;
using test::startsWithHeader;

const std::string kPrompt(kCoefficientPrompt);
const std::string kCoefficientLine = formatString(kCoefficientLineFormat, {2.04});
const std::string kCaptureText(kCaptureFailureText);
const std::string kCopyText(kCopyFailureText);

// A stand-in adb body whose screen capture succeeds and whose copy runs
// $ADB_PULL (a shell command) in the working directory.
const char* kPullingAdb = R"sh(case "$1 $2" in
  "pull /sdcard/jump.png") eval "$ADB_PULL" ;;
esac
exit 0)sh";

// The built program installed with the stand-in adb `body`.
class AdbInstallation : public test::Installation {
 public:
  explicit AdbInstallation(const std::string& body = test::kSteeredAdbBody)
      : Installation(JUMPBOT_EXE) {
    writeStandInAdb(body);
  }
};

// The message of the crash line in `messages` (the last one), up to the
// colon that starts its trace.
std::string crashTextOf(const std::vector<std::string>& messages) {
  if (messages.empty()) return "";
  return messages.back().substr(0, messages.back().find(": jumpbot::"));
}

TEST(AdverseTest, ClosedStandardStreamsNeverCarryTheLogFile) {
  struct Case {
    std::string redirections;
    int exitStatus;
    std::vector<std::string> logged;  // the messages, traces cut off
  };
  const Case cases[] = {
      {">&-", 0, {kCoefficientLine, kCaptureText}},
      {"2>&-", 0, {kCoefficientLine, kCaptureText}},
      {">&- 2>&-", 0, {kCoefficientLine, kCaptureText}},
      // Standard input on the null device ends at once.
      {"<&-", 1, {std::string(kEndOfInputText)}},
  };
  for (const Case& c : cases) {
    AdbInstallation app;
    ChildOptions options;
    options.env["ADB_CAPTURE_STATUS"] = "1";
    options.input = "2.04\n\n";
    const ChildResult result = app.runThroughShell(c.redirections, options);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.redirections;
    const std::string file = test::readFile(app.logFile());
    std::vector<std::string> logged;
    for (const std::string& message : logMessages(file)) {
      logged.push_back(message.substr(0, message.find(": jumpbot::")));
    }
    // Each line once, and nothing but log lines: no prompt, no crash text.
    EXPECT_EQ(logged, c.logged) << c.redirections << "\n" << file;
    EXPECT_TRUE(startsWithHeader(file)) << c.redirections << "\n" << file;
    EXPECT_EQ(file.find(kPrompt), std::string::npos) << c.redirections;
    EXPECT_EQ(file.find(std::string(kCrashText)), std::string::npos) << c.redirections;
  }
}

TEST(AdverseTest, AnAdbThatPrintsHundredsOfMegabytesKeepsMemoryBoundedAndItsOutcome) {
  // 300 MB, far beyond what the program keeps of a stream.
  const std::string flood = "head -c 300000000 /dev/zero";
  struct Case {
    std::string pull;
    std::string crash;  // the crash text, empty when the cycle went on
  };
  const Case cases[] = {
      {flood + "; exit 1", kCopyText},
      {flood + " >&2; exit 1", kCopyText},
      // The copy succeeds: the cycle goes on to the screenshot, which is
      // missing here.
      {flood + "; " + flood + " >&2; exit 0", "open jump.png: No such file or directory"},
  };
  const auto run = [](const std::string& pull) {
    AdbInstallation app(kPullingAdb);
    ChildOptions options;
    options.env["ADB_PULL"] = pull;
    options.input = "2.04\n\n";
    ChildResult result = app.run(options);
    return std::make_pair(std::move(result), logMessages(test::readFile(app.logFile())));
  };
  // The same end without a byte of output: the program's own peak on this
  // path, most of it the crash trace's reading of the program's debug
  // information, which grows with the program.
  const auto [quiet, quietMessages] = run("exit 0");
  ASSERT_EQ(crashTextOf(quietMessages), "open jump.png: No such file or directory");
  for (const Case& c : cases) {
    const auto [result, messages] = run(c.pull);
    EXPECT_EQ(result.exitStatus, 0) << c.pull;
    EXPECT_EQ(crashTextOf(messages), c.crash) << c.pull;
    EXPECT_EQ(result.standardOutput.find("bad_alloc"), std::string::npos) << c.pull;
    // What is kept of each of the two streams (1 MiB) beside that, its
    // buffer twice that as it grows.
    if (!test::kMemoryInstrumented) {
      EXPECT_LT(result.peakResidentBytes, quiet.peakResidentBytes + (4 << 20)) << c.pull;
    }
  }
}

TEST(AdverseTest, AScreenshotThatIsNoRegularFileIsRefusedAtOnce) {
  const std::string special[] = {
      "mkfifo jump.png",  // opening it for reading would wait for a writer
      "mkdir jump.png",
      "ln -s /dev/zero jump.png",  // a read that never ends
  };
  for (const std::string& make : special) {
    AdbInstallation app(kPullingAdb);
    ChildOptions options;
    options.env["ADB_PULL"] = "rm -rf jump.png; " + make;
    options.input = "2.04\n\n";
    // Far more than the program needs; a program that blocks is killed at
    // the end of it and fails here.
    options.timeoutSeconds = 20;
    const ChildResult result = app.run(options);
    EXPECT_FALSE(result.timedOut) << make;
    EXPECT_EQ(result.exitStatus, 0) << make;
    const std::vector<std::string> messages = logMessages(test::readFile(app.logFile()));
    EXPECT_EQ(crashTextOf(messages), "open jump.png: " + std::string(platform::kNotRegularFile)) << make;
    EXPECT_NE(result.standardOutput.find(std::string(kCrashText)), std::string::npos) << make;
  }
}

TEST(AdverseTest, ALogLineCutShortByAFullDiskLeavesTheNextLineOnItsOwn) {
  AdbInstallation app;
  const std::string diagnostics = app.path("bin/debugger");
  test::makeDirectory(diagnostics);
  // Two pages: the log's one and the filler's.
  std::string why;
  if (!test::mountSmallTmpfs(diagnostics, 8192, &why)) {
    GTEST_SKIP() << "no small tmpfs can be mounted here (" << why << ")";
  }
  // Earlier lines that leave room for 30 bytes of the log's page, and a
  // filler that takes the other page: the first new line is cut short
  // after its header and 10 bytes of its message.
  const std::string earlier = std::string(4096 - 30 - 1, 'x') + "\n";
  test::writeFile(app.logFile(), earlier);
  test::writeFile(diagnostics + "/filler", std::string(4096, 'f'));

  ChildOptions options;
  options.env["ADB_CAPTURE_STATUS"] = "1";
  options.input = "2.04\n\n";
  const ChildResult full = app.run(options);
  EXPECT_EQ(full.exitStatus, 0);
  const std::string afterFull = test::readFile(app.logFile());
  ASSERT_EQ(afterFull.size(), 4096u) << "the disk was not full as planned";

  // Space is back: the next run's lines each start a line of their own.
  ASSERT_EQ(std::remove((diagnostics + "/filler").c_str()), 0);
  const ChildResult freed = app.run(options);
  EXPECT_EQ(freed.exitStatus, 0);
  const std::string file = test::readFile(app.logFile());
  ASSERT_EQ(file.substr(0, afterFull.size()), afterFull);
  const std::string fragment = afterFull.substr(earlier.size());
  ASSERT_EQ(fragment.size(), 30u);
  EXPECT_TRUE(startsWithHeader(fragment)) << fragment;
  EXPECT_TRUE(kCoefficientLine.starts_with(fragment.substr(test::kLogHeaderSize))) << fragment;
  const std::string next = file.substr(afterFull.size());
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next[0], '\n');
  EXPECT_TRUE(startsWithHeader(next.substr(1))) << next;
  const std::vector<std::string> messages = logMessages(next.substr(1));
  ASSERT_EQ(messages.size(), 2u) << next;
  EXPECT_EQ(messages[0], kCoefficientLine);
  EXPECT_EQ(crashTextOf(messages), kCaptureText);
}

}  // namespace
}  // namespace jumpbot
