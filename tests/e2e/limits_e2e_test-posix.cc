// The built program when not all of its threads can start (a process limit,
// a small address space), and when Ctrl+C comes while the phone presses.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/texts.h"
#include "base/fault.h"
#include "locate/texts.h"
#include "png/decode.h"
#include "testing/adb.h"
#include "testing/child.h"
#include "testing/files.h"
#include "testing/installation.h"
#include "testing/log.h"
#include "testing/png.h"

namespace jumpbot {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::Installation;

const std::string kCrash(kCrashText);
const std::string kNoPiece(kNoJumpCubeText);

// The screenshot the simulated phone shows at the start of its game: a
// real frame, with the piece and a platform to jump to.
const std::string& gameScreenshot() {
  static const std::string shot = [] {
    test::TempDir dir;
    ChildOptions options;
    options.env["JUMPSIM_HOME"] = dir.file("phone");
    options.env["JUMPSIM_SEED"] = "7";
    options.workingDirectory = dir.path();
    for (const std::vector<std::string>& call : {test::adbCaptureCall(), test::adbPullCall()}) {
      const ChildResult result = test::runChild(PHONE_SIM_ADB, call, options);
      if (result.exitStatus != 0) {
        ADD_FAILURE() << "the simulated phone failed: " << result.standardError;
      }
    }
    return test::readFile(dir.file("jump.png"));
  }();
  return shot;
}

// A phone-sized screenshot of one light colour: no piece, so the run ends
// there normally.
const std::string& emptyScreenshot() {
  static const std::string shot = [] {
    test::PngPicture picture;
    picture.width = 1080;
    picture.height = 1920;
    picture.colorType = 2;
    picture.samples.assign(std::size_t{1080} * 1920 * 3, 230);
    const std::vector<std::uint8_t> file = test::makePng(picture);
    return std::string(file.begin(), file.end());
  }();
  return shot;
}

// The number of presses the program logged.
int pressesIn(const std::vector<std::string>& messages) {
  int presses = 0;
  for (const std::string& m : messages) presses += m.starts_with("from:") ? 1 : 0;
  return presses;
}

// A stand-in adb that serves $ADB_SCREENSHOT on the first copy and
// $ADB_LAST_SCREENSHOT on every later one. It starts no process of its own
// but cp, in its place, so that under a process limit it takes one process
// at a time, as a real adb would.
const char* kServingAdb = R"sh(case "$1 $2" in
  "pull /sdcard/jump.png")
    if [ -e "$DIR/served" ]; then exec cp "$ADB_LAST_SCREENSHOT" ./jump.png; fi
    : > "$DIR/served"
    exec cp "$ADB_SCREENSHOT" ./jump.png ;;
esac
exit 0)sh";

// How a run under a limit ended, for the messages of a failure.
std::string describe(const ChildResult& result, const std::vector<std::string>& messages) {
  std::string text = "exit status " + std::to_string(result.exitStatus) +
                     (result.exitStatus == -1 ? " (a signal)" : "") +
                     (result.timedOut ? " (timed out)" : "") + "\nstandard output:\n" +
                     result.standardOutput + "\nstandard error:\n" + result.standardError;
  if (!messages.empty()) text += "\nlast log message: " + messages.back();
  return text;
}

// Runs the program on one game frame and then the empty one, with `limit`
// applied to its options, and checks that it either played the frame and
// ended normally at the empty one, or ended through the crash message;
// never by a signal or by std::terminate. Returns "played", "crashed" or,
// after a failure, "neither".
std::string runUnder(const std::string& label, void (*limit)(ChildOptions*, std::int64_t),
                     std::int64_t value) {
  Installation app(JUMPBOT_EXE);
  app.writeStandInAdb(kServingAdb);
  test::writeFile(app.path("game.png"), gameScreenshot());
  test::writeFile(app.path("empty.png"), emptyScreenshot());
  ChildOptions options;
  options.env["ADB_SCREENSHOT"] = app.path("game.png");
  options.env["ADB_LAST_SCREENSHOT"] = app.path("empty.png");
  // The coefficient, then Enter for the crash message's wait.
  options.input = "2.04\n\n";
  options.timeoutSeconds = 30;
  if (test::mayChangeAccount()) {
    // An account of its own, so that the process limit counts only the
    // program's threads and its adb.
    options.account = test::isolatedAccount();
    app.handOver(*options.account);
  }
  if (test::kMemoryInstrumented) {
    // LeakSanitizer's check at exit runs on a thread of its own, which a
    // process limit may refuse: it then fails the program's end with an
    // error of its own. The leak check is the sanitized suite's other
    // tests' to make.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  }
  limit(&options, value);
  const ChildResult result = app.run(options);
  const std::vector<std::string> messages = test::logMessages(test::readFile(app.logFile()));
  const std::string how = label + " " + std::to_string(value) + ": " + describe(result, messages);

  const bool crashed = result.standardOutput.find(kCrash) != std::string::npos;
  const bool played = !crashed && pressesIn(messages) == 1 && !messages.empty() &&
                      messages.back() == kNoPiece;
  // A signal gives -1 (std::terminate's abort among them), and the crash
  // message ends with status 0 after its wait.
  EXPECT_TRUE(!result.timedOut && result.exitStatus == 0 &&
              result.standardError.find("terminate called") == std::string::npos &&
              (crashed || played))
      << how;
  return crashed ? "crashed" : played ? "played" : "neither";
}

// Runs the program under every limit of `values`, loosest last, and checks
// that the tightest ends through the crash message and the loosest plays;
// between them either may happen, as the machine's processors decide. Prints
// which way each went.
void sweep(const std::string& label, void (*limit)(ChildOptions*, std::int64_t),
           const std::vector<std::int64_t>& values) {
  std::string line = label + ":";
  std::vector<std::string> outcomes;
  for (const std::int64_t value : values) {
    outcomes.push_back(runUnder(label, limit, value));
    line += " " + std::to_string(value) + "=" + outcomes.back();
  }
  std::printf("%s\n", line.c_str());
  EXPECT_EQ(outcomes.front(), "crashed") << label << " " << values.front();
  EXPECT_EQ(outcomes.back(), "played") << label << " " << values.back();
}

TEST(LimitsTest, UnderAProcessLimitItPlaysOrEndsThroughTheCrashMessage) {
  if (!test::mayChangeAccount()) {
    GTEST_SKIP() << "a process limit binds only an account of its own, which takes root to run as";
  }
  // One process is the program alone: its first adb cannot start, whatever
  // the machine. It plays once its adb and every worker the pool starts fit
  // (at most 5 workers: 7 processes), and under a tighter limit when the
  // pool is smaller; 12 leaves room to spare.
  sweep(
      "RLIMIT_NPROC", [](ChildOptions* o, std::int64_t v) { o->processLimit = v; },
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
}

TEST(LimitsTest, InASmallAddressSpaceItPlaysOrEndsThroughTheCrashMessage) {
  if (test::kMemoryInstrumented) {
    GTEST_SKIP() << "AddressSanitizer's shadow memory needs terabytes of address space";
  }
  // The program starts in about 6.5 MiB; 10 MiB leaves it too little to
  // play even with no worker beside it (on one processor it plays from
  // about 16 MiB) but enough to reach the crash message. Each worker's
  // stack takes 8 MiB more: with the pool's most workers it plays from
  // about 56 MiB, so 112 leaves room to spare.
  sweep(
      "RLIMIT_AS MiB", [](ChildOptions* o, std::int64_t v) { o->addressSpaceLimit = v << 20; },
      {10, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112});
}

// A stand-in adb that serves $ADB_SCREENSHOT on every copy and, at the
// second press, interrupts the program (its parent) as Ctrl+C does, then
// goes on pressing for a while.
const char* kInterruptingAdb = R"sh(case "$1 $2" in
  "pull /sdcard/jump.png") cp "$ADB_SCREENSHOT" ./jump.png ;;
  "shell input")
    if [ -e "$DIR/pressed" ]; then kill -INT "$PPID"; sleep 1; exit 0; fi
    : > "$DIR/pressed" ;;
esac
exit 0)sh";

// What is wrong with the reduced screenshot at `path`; empty when it is a
// whole PNG 720 pixels wide.
std::string reducedScreenshotFault(const std::string& path) {
  const std::string file = test::readFile(path);
  try {
    const Image image = decodePng(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    if (image.width != 720) return "width " + std::to_string(image.width);
    return "";
  } catch (const Fault& fault) {
    return fault.message() + " (" + std::to_string(file.size()) + " bytes)";
  }
}

TEST(InterruptTest, CtrlCAtTheSecondPressLeavesAWholeReducedScreenshotAndNoTemporary) {
  int damaged = 0;
  for (int attempt = 1; attempt <= 10; ++attempt) {
    Installation app(JUMPBOT_EXE);
    app.writeStandInAdb(kInterruptingAdb);
    test::writeFile(app.path("game.png"), gameScreenshot());
    ChildOptions options;
    options.env["ADB_SCREENSHOT"] = app.path("game.png");
    options.input = "2.04\n";
    options.timeoutSeconds = 30;
    const ChildResult result = app.run(options);
    const std::string tried = "attempt " + std::to_string(attempt) + "\n" + result.standardOutput;

    EXPECT_EQ(result.exitStatus, 2) << tried;  // the end of an interrupt
    // Interrupted at the second press, not before.
    EXPECT_EQ(pressesIn(test::logMessages(test::readFile(app.logFile()))), 2) << tried;
    const std::string fault = reducedScreenshotFault(app.path("work/jump.720.png"));
    EXPECT_EQ(fault, "") << tried;
    damaged += fault.empty() ? 0 : 1;
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(app.path("work"))) {
      entries.insert(entry.path().filename().string());
    }
    EXPECT_EQ(entries, (std::set<std::string>{"jump.png", "jump.720.png"})) << tried;
  }
  std::printf("jump.720.png damaged after %d of 10 interrupts\n", damaged);
}

}  // namespace
}  // namespace jumpbot
