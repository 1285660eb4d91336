// The bridge against stand-in adb scripts run by /bin/sh.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/fault.h"
#include "bridge/adb.h"
#include "bridge/commands.h"
#include "bridge/texts.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "testing/adb.h"
#include "testing/environment.h"
#include "testing/fault.h"
#include "testing/files.h"

namespace jumpbot {
namespace {

using test::ScopedEnv;
using test::ScopedWorkingDirectory;
using test::TempDir;

using test::adbCallRecord;

// A stand-in for the bridge client in a directory of its own, which PATH
// lists alone while the object lives; `body` runs with $DIR naming that
// directory, which holds its own files too.
class StandInAdb {
 public:
  explicit StandInAdb(const std::string& body = "exit 0") : path_("PATH", dir_.path()) {
    test::writeStandInAdb(dir_.path(), dir_.file("calls.log"), body);
  }

  std::string calls() const { return test::readFile(dir_.file("calls.log")); }
  // A file in the script's $DIR.
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  TempDir dir_;
  ScopedEnv path_;
};

using test::faultMessage;

const std::string kCapture(kCaptureFailureText);
const std::string kCopy(kCopyFailureText);
const std::string kPress(kPressFailureText);

TEST(BridgeCommands, SendTheirArgumentsUnexpandedFromTheWorkingDirectory) {
  TempDir work;
  // Files that a shell would match against the removal's pattern.
  test::writeFile(work.file("jump1.png"), "x");
  test::writeFile(work.file("jumpX.png"), "x");
  ScopedWorkingDirectory inWork(work.path());
  StandInAdb adb("if [ \"$1\" = pull ]; then printf PNG > \"$3/jump.png\"; fi");

  removeStaleScreenshots();
  captureScreen();
  pullScreenshot();
  pressScreen(512);

  EXPECT_EQ(adb.calls(),
            adbCallRecord({"shell", "rm", "/sdcard/jump*.png"}) +
                adbCallRecord({"shell", "screencap", "-p", "/sdcard/jump.png"}) +
                adbCallRecord({"pull", "/sdcard/jump.png", "."}) +
                adbCallRecord({"shell", "input", "swipe", "320", "410", "320", "410", "512"}));
  // The copy's "." is the working directory of this process.
  EXPECT_EQ(test::readFile(work.file("jump.png")), "PNG");
}

TEST(BridgeCommands, PressTimeIsSentAsItsDecimalText) {
  const struct {
    std::int64_t ms;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-7, "-7"},
      {1, "1"},
      {2040, "2040"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    StandInAdb adb;
    pressScreen(c.ms);
    EXPECT_EQ(adb.calls(),
              adbCallRecord({"shell", "input", "swipe", "320", "410", "320", "410", c.text}))
        << c.ms;
  }
}

TEST(BridgeCommands, WorkWhilePressedRunsOnceTheCommandHasStarted) {
  {
    // The stand-in ends only once the work has made the file "go", and
    // marks its end; after a minute it gives up waiting, so that work run
    // only after the command fails the test rather than hanging it.
    StandInAdb adb(
        "i=0; while [ ! -e \"$DIR/go\" ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i + 1)); done\n"
        ": > \"$DIR/ended\"");
    int calls = 0;
    bool endedBefore = true;
    pressScreen(900, [&] {
      ++calls;
      endedBefore = test::isRegularFile(adb.file("ended"));
      test::writeFile(adb.file("go"), "");
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(endedBefore);
    EXPECT_TRUE(test::isRegularFile(adb.file("ended")));
  }
  {
    // No adb to start: nothing runs, and the press's text is raised.
    TempDir empty;
    ScopedEnv path("PATH", empty.path());
    int calls = 0;
    EXPECT_EQ(faultMessage([&] { pressScreen(900, [&] { ++calls; }); }), kPress);
    EXPECT_EQ(calls, 0);
  }
}

TEST(BridgeCommands, FailingAdbRaisesTheFixedTextsOnly) {
  StandInAdb adb("echo 'error: no devices/emulators found' >&2; echo partial; exit 1");

  EXPECT_NO_THROW(removeStaleScreenshots());
  EXPECT_EQ(faultMessage(captureScreen), kCapture);
  EXPECT_EQ(faultMessage(pullScreenshot), kCopy);
  // The press text names 300 whatever the press time was.
  EXPECT_EQ(faultMessage([] { pressScreen(512); }), kPress);
  EXPECT_EQ(faultMessage([] { pressScreen(-7); }), kPress);

  // The failures came from the command's status: every command did run.
  EXPECT_EQ(adb.calls(),
            adbCallRecord({"shell", "rm", "/sdcard/jump*.png"}) +
                adbCallRecord({"shell", "screencap", "-p", "/sdcard/jump.png"}) +
                adbCallRecord({"pull", "/sdcard/jump.png", "."}) +
                adbCallRecord({"shell", "input", "swipe", "320", "410", "320", "410", "512"}) +
                adbCallRecord({"shell", "input", "swipe", "320", "410", "320", "410", "-7"}));
}

TEST(BridgeRunAdb, SucceedsOnlyOnExitStatusZero) {
  const struct {
    const char* body;
    const char* error;  // "" for success
  } cases[] = {
      {"exit 0", ""},
      {"echo 'adb: warning' >&2; exit 0", ""},
      {"echo fine; exit 3", "exit status 3"},
      {"exit 255", "exit status 255"},
      {"kill -9 $$", "signal: killed"},
      {"kill -TERM $$", "signal: terminated"},
  };
  for (const auto& c : cases) {
    StandInAdb adb(c.body);
    EXPECT_EQ(runAdb({"x"}).error(), c.error) << c.body;
  }
}

TEST(BridgeRunAdb, LooksForTheProgramAnewOnEveryCall) {
  TempDir bin;
  ScopedEnv path("PATH", bin.path());
  const std::string program = bin.file("adb");

  EXPECT_TRUE(runAdb({}).absent());
  test::writeFile(program, test::shellScript("exit 0"), 0755);
  EXPECT_TRUE(runAdb({}).ok());
  test::setMode(program, 0644);
  EXPECT_TRUE(runAdb({}).absent());
}

// The open descriptors that `ls -l /proc/self/fd` listed, by number, with
// what each refers to.
std::map<int, std::string> descriptorsListed(const std::string& listing) {
  std::map<int, std::string> fds;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    const std::size_t space = line.rfind(' ', arrow - 1);
    fds[std::stoi(line.substr(space + 1, arrow - space - 1))] = line.substr(arrow + 4);
  }
  return fds;
}

TEST(BridgeRunAdb, ChildHasNullInputAndNoDescriptorOfOurs) {
  TempDir secrets;
  const std::string secret = secrets.file("held-open.txt");
  test::writeFile(secret, "secret");
  platform::Status opened;
  platform::File held = platform::File::openForReading(secret, &opened);
  ASSERT_TRUE(opened.ok()) << opened.error();

  // ls runs as a child of the script, so it shows what the script inherited
  // (the shell's own script descriptor is close-on-exec) plus the one it
  // lists the directory with.
  StandInAdb adb("readlink /proc/self/fd/0 > \"$DIR/stdin\"\n"
                 "ls -l /proc/self/fd > \"$DIR/fds\"");
  ASSERT_TRUE(runAdb({}).ok());

  EXPECT_EQ(test::readFile(adb.file("stdin")), "/dev/null\n");
  const std::string listing = test::readFile(adb.file("fds"));
  EXPECT_EQ(listing.find(secret), std::string::npos) << listing;
  std::map<int, std::string> fds = descriptorsListed(listing);
  ASSERT_EQ(fds.count(0), 1u) << listing;
  EXPECT_EQ(fds[0], "/dev/null");
  ASSERT_EQ(fds.count(2), 1u) << listing;
  EXPECT_EQ(fds[2].rfind("pipe:", 0), 0u) << listing;
  std::set<int> others;
  for (const auto& [fd, target] : fds) {
    if (fd > 2 && target.rfind("/proc/", 0) != 0) others.insert(fd);
  }
  EXPECT_TRUE(others.empty()) << listing;
  EXPECT_TRUE(fds.count(1)) << listing;
}

TEST(BridgeRunAdb, ChildGetsDefaultPipeSignalThoughWeIgnoreIt) {
  // Ignores SIGPIPE in this process, as the program does at start-up. A
  // shell cannot reset a signal that was ignored when it started, so the
  // kill below ends it only when it started with the default action.
  platform::initializeProcess();
  StandInAdb adb("kill -PIPE $$\nexit 0");
  EXPECT_EQ(runAdb({}).error(), "signal: broken pipe");
}

}  // namespace
}  // namespace jumpbot
