// The bridge against stand-in adb scripts run by /bin/sh.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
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
#include "platform/subprocess.h"
#include "testing/adb.h"
#include "testing/environment.h"
#include "testing/fault.h"
#include "testing/files.h"

namespace jumpbot {
namespace {

using test::ScopedEnv;
using test::ScopedWorkingDirectory;
using test::TempDir;

// A shell script that finds the usual tools whatever PATH the test set.
std::string script(const std::string& body) {
  return "#!/bin/sh\nPATH=/usr/bin:/bin\nexport PATH\n" + body + "\n";
}

using test::adbCallRecord;
using test::shellQuoted;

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
  test::writeFile(program, script("exit 0"), 0755);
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

// How a search-path test lays out one entry under its root directory.
enum class Entry { kProgram, kPlainFile, kDirectory, kLinkToProgram, kLinkToDirectory };

TEST(SubprocessFindProgram, FollowsTheSearchPathOnly) {
  const struct {
    const char* name;
    std::optional<std::string> path;  // "@" stands for the root directory
    std::vector<std::pair<std::string, Entry>> entries;
    std::string expected;  // "" when nothing is found; "@" as in path
  } cases[] = {
      {"first directory wins", "@/a:@/b",
       {{"a/adb", Entry::kProgram}, {"b/adb", Entry::kProgram}}, "@/a/adb"},
      {"directory named adb is skipped", "@/a:@/b",
       {{"a/adb", Entry::kDirectory}, {"b/adb", Entry::kProgram}}, "@/b/adb"},
      {"file without execute bits is skipped", "@/a:@/b",
       {{"a/adb", Entry::kPlainFile}, {"b/adb", Entry::kProgram}}, "@/b/adb"},
      {"link to a program is taken", "@/a:@/b",
       {{"a/adb", Entry::kLinkToProgram}, {"b/adb", Entry::kProgram}}, "@/a/adb"},
      {"link to a directory is skipped", "@/a:@/b",
       {{"a/adb", Entry::kLinkToDirectory}, {"b/adb", Entry::kProgram}}, "@/b/adb"},
      {"trailing slash on a directory", "@/a/",
       {{"a/adb", Entry::kProgram}}, "@/a/adb"},
      {"relative directory", "../a", {{"a/adb", Entry::kProgram}}, "../a/adb"},
      {"working directory not searched unless listed", "@/a:@/b",
       {{"work/adb", Entry::kProgram}}, ""},
      {"empty entry first is the working directory", ":@/a",
       {{"work/adb", Entry::kProgram}, {"a/adb", Entry::kProgram}}, "./adb"},
      {"empty entry inside", "@/a::@/b",
       {{"work/adb", Entry::kProgram}, {"b/adb", Entry::kProgram}}, "./adb"},
      {"empty entry last", "@/a:",
       {{"work/adb", Entry::kProgram}}, "./adb"},
      {"dot entry", "@/a:.:@/b",
       {{"work/adb", Entry::kProgram}, {"b/adb", Entry::kProgram}}, "./adb"},
      {"empty path", "", {{"work/adb", Entry::kProgram}}, ""},
      {"unset path", std::nullopt, {{"work/adb", Entry::kProgram}}, ""},
      {"only non-programs", "@/a:@/b",
       {{"a/adb", Entry::kDirectory}, {"b/adb", Entry::kPlainFile}}, ""},
  };
  namespace fs = std::filesystem;
  auto expand = [](std::string text, const std::string& root) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
      text.replace(at, 1, root);
      at += root.size();
    }
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    for (const char* directory : {"a", "b", "work", "elsewhere"}) {
      test::makeDirectory(root.file(directory));
    }
    const std::string program = root.file("elsewhere/real-adb");
    test::writeFile(program, script("exit 0"), 0755);
    for (const auto& [name, kind] : c.entries) {
      const std::string at = root.file(name);
      switch (kind) {
        case Entry::kProgram: test::writeFile(at, script("exit 0"), 0755); break;
        case Entry::kPlainFile: test::writeFile(at, script("exit 0"), 0644); break;
        case Entry::kDirectory: test::makeDirectory(at); break;
        case Entry::kLinkToProgram: fs::create_symlink(program, at); break;
        case Entry::kLinkToDirectory: fs::create_directory_symlink(root.file("elsewhere"), at); break;
      }
    }
    ScopedWorkingDirectory inWork(root.file("work"));
    std::optional<std::string> path;
    if (c.path) path = expand(*c.path, root.path());
    ScopedEnv pathVariable("PATH", path);

    std::string found;
    platform::Status status = platform::findProgram("adb", &found);
    if (c.expected.empty()) {
      EXPECT_TRUE(status.absent());
      EXPECT_EQ(status.error(), "exec: \"adb\": executable file not found in $PATH");
      EXPECT_FALSE(runAdb({}).ok());
    } else {
      EXPECT_TRUE(status.ok()) << status.error();
      EXPECT_EQ(found, expand(c.expected, root.path()));
      EXPECT_TRUE(runAdb({}).ok());
    }
  }
}

TEST(SubprocessFindProgram, AnyExecuteBitCounts) {
  for (unsigned mode : {0700u, 0750u, 0710u, 0701u, 0100u, 0010u, 0001u}) {
    TempDir bin;
    ScopedEnv path("PATH", bin.path());
    test::writeFile(bin.file("adb"), script("exit 0"), mode);
    std::string found;
    EXPECT_TRUE(platform::findProgram("adb", &found).ok()) << std::oct << mode;
  }
}

TEST(SubprocessRunProcess, CollectsEachStreamApartWithOurEnvironment) {
  TempDir dir;
  ScopedEnv probe("JUMPBOT_PROBE", "inherited");
  const std::string program = dir.file("talk");
  test::writeFile(program,
                     script("printf 'out 1\\n'; printf 'err 1\\n' >&2; printf '%s|' \"$@\"; "
                            "printf 'err 2' >&2; printf '%s' \"$JUMPBOT_PROBE\"; exit 0"),
                     0755);
  platform::ProcessOutput output;
  platform::Status status = platform::runProcess(program, {"a b", "", "*", "$HOME"}, &output);
  EXPECT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(output.standardOutput, "out 1\na b||*|$HOME|inherited");
  EXPECT_EQ(output.standardError, "err 1\nerr 2");
}

TEST(SubprocessRunProcess, LargeOutputOnBothStreamsDoesNotStall) {
  const std::string eightMiB = "head -c 8388608 /dev/zero";
  const std::string chunk = "head -c 65536 /dev/zero";
  const std::string bodies[] = {
      eightMiB + "; " + eightMiB + " >&2",
      eightMiB + " >&2; " + eightMiB,
      "i=0; while [ $i -lt 128 ]; do " + chunk + "; " + chunk + " >&2; i=$((i+1)); done",
  };
  for (const std::string& body : bodies) {
    TempDir dir;
    const std::string program = dir.file("flood");
    // A runner that stalls would leave the child blocked on a full pipe; the
    // time limit then ends the child, so the stall shows as missing output
    // instead of a test that never finishes.
    test::writeFile(program, script("exec timeout 30 sh -c " + shellQuoted(body)), 0755);
    platform::ProcessOutput output;
    platform::Status status = platform::runProcess(program, {}, &output);
    EXPECT_TRUE(status.ok()) << body << ": " << status.error();
    for (const std::string* stream : {&output.standardOutput, &output.standardError}) {
      EXPECT_EQ(stream->size(), 8388608u) << body;
      EXPECT_EQ(stream->find_first_not_of('\0'), std::string::npos) << body;
    }
  }
}

TEST(SubprocessRunProcess, ProgramThatCannotStartFails) {
  TempDir dir;
  const std::string noInterpreter = dir.file("no-interpreter");
  test::writeFile(noInterpreter, "#!/nonexistent/shell\n", 0755);
  const std::string notAProgram = dir.file("not-a-program");
  test::writeFile(notAProgram, std::string("\x7f" "ELF garbage", 12), 0755);
  const std::string missing = dir.file("missing");

  platform::ProcessOutput output;
  platform::Status status = platform::runProcess(missing, {}, &output);
  EXPECT_EQ(status.error(), "fork/exec " + missing + ": No such file or directory");
  EXPECT_TRUE(status.absent());
  for (const std::string& program : {noInterpreter, notAProgram, dir.path()}) {
    status = platform::runProcess(program, {}, &output);
    EXPECT_EQ(status.error().rfind("fork/exec " + program + ": ", 0), 0u) << status.error();
  }
}

}  // namespace
}  // namespace jumpbot
