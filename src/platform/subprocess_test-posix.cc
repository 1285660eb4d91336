// The child runner and the command search on POSIX, against small shell
// scripts.

#include "platform/subprocess.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/adb.h"
#include "testing/environment.h"
#include "testing/files.h"

namespace jumpbot::platform {
namespace {

using test::ScopedEnv;
using test::ScopedWorkingDirectory;
using test::shellQuoted;
using test::shellScript;
using test::TempDir;

// How a search-path test lays out one entry under its root directory.
enum class Entry { kProgram, kPlainFile, kDirectory, kLinkToProgram, kLinkToDirectory };

// Each case builds a fresh root with its own a, b, work and elsewhere directories, moves into
// work, sets PATH and asks findProgram for "adb". Because work is the current directory, an adb
// placed there may be found only through an empty entry or "." in PATH.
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
  // Puts the case's root directory in place of every "@": with root /tmp/x, "@/a:@/b" becomes
  // "/tmp/x/a:/tmp/x/b". Text without "@", such as "./adb" or "../a", comes back unchanged.
  auto expand = [](std::string text, const std::string& root) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
      text.replace(at, 1, root);
      // Continue behind the inserted root; otherwise a root path that itself contains "@" would be
      // expanded again without end.
      at += root.size();
    }
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    // All four exist in every case, since entries such as "b/adb" need their parent directory. No
    // PATH value lists elsewhere, so what lies there can be reached only through a link.
    for (const char* directory : {"a", "b", "work", "elsewhere"}) {
      test::makeDirectory(root.file(directory));
    }
    // The links' target has another name than "adb", so a search can match it only by the name of
    // the link.
    const std::string program = root.file("elsewhere/real-adb");
    test::writeFile(program, shellScript("exit 0"), 0755);
    for (const auto& [name, kind] : c.entries) {
      const std::string at = root.file(name);
      switch (kind) {
        case Entry::kProgram: test::writeFile(at, shellScript("exit 0"), 0755); break;
        case Entry::kPlainFile: test::writeFile(at, shellScript("exit 0"), 0644); break;
        case Entry::kDirectory: test::makeDirectory(at); break;
        case Entry::kLinkToProgram: fs::create_symlink(program, at); break;
        case Entry::kLinkToDirectory: fs::create_directory_symlink(root.file("elsewhere"), at); break;
      }
    }
    // Must come before the lookup, because "../a", "." and empty entries are resolved from here.
    // Declared after root, it is also destroyed before it.
    ScopedWorkingDirectory inWork(root.file("work"));
    // Stays nullopt for the unset case, which keeps an unset PATH apart from one set to the empty
    // string; both must find nothing.
    std::optional<std::string> path;
    if (c.path) path = expand(*c.path, root.path());
    ScopedEnv pathVariable("PATH", path);

    std::string found;
    Status status = findProgram("adb", &found);
    if (c.expected.empty()) {
      EXPECT_TRUE(status.absent());
      EXPECT_EQ(status.error(), "exec: \"adb\": executable file not found in $PATH");
    } else {
      EXPECT_TRUE(status.ok()) << status.error();
      EXPECT_EQ(found, expand(c.expected, root.path()));
      // Runs while work is still the current directory, since results such as "./adb" and
      // "../a/adb" mean nothing from elsewhere.
      EXPECT_TRUE(runProcess(found, {}, nullptr).ok());
    }
  }
}

// Modes 0010 and 0001 give the owner no execute bit, yet the file still counts as found. Only the
// lookup is checked, not a run, which such a mode can deny to the file's owner.
TEST(SubprocessFindProgram, AnyExecuteBitCounts) {
  for (unsigned mode : {0700u, 0750u, 0710u, 0701u, 0100u, 0010u, 0001u}) {
    TempDir bin;
    ScopedEnv path("PATH", bin.path());
    test::writeFile(bin.file("adb"), shellScript("exit 0"), mode);
    std::string found;
    EXPECT_TRUE(findProgram("adb", &found).ok()) << std::oct << mode;
  }
}

// The arguments hold a space, nothing, a wildcard and a variable reference, so splitting, dropping
// or expanding by a shell in between would show. The script's printf repeats its format for each
// argument, so the four come out as "a b|", "|", "*|" and "$HOME|".
TEST(SubprocessRunProcess, CollectsEachStreamApartWithOurEnvironment) {
  TempDir dir;
  // Set before the run, because runProcess takes no environment of its own and the child sees this
  // process's.
  ScopedEnv probe("JUMPBOT_PROBE", "inherited");
  const std::string program = dir.file("talk");
  test::writeFile(program,
                     shellScript("printf 'out 1\\n'; printf 'err 1\\n' >&2; printf '%s|' \"$@\"; "
                            "printf 'err 2' >&2; printf '%s' \"$JUMPBOT_PROBE\"; exit 0"),
                     0755);
  ProcessOutput output;
  Status status = runProcess(program, {"a b", "", "*", "$HOME"}, &output);
  EXPECT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(output.standardOutput, "out 1\na b||*|$HOME|inherited");
  EXPECT_EQ(output.standardError, "err 1\nerr 2");
}

TEST(SubprocessRunProcess, LargeOutputOnBothStreamsDoesNotStall) {
  const std::string eightMiB = "head -c 8388608 /dev/zero";
  const std::string chunk = "head -c 65536 /dev/zero";
  // 8 MiB per stream in three orders: all standard output first, all standard error first, and
  // alternating in 128 rounds of 65536 bytes. A runner that read one stream to its end before the
  // other would block on one of the first two.
  const std::string bodies[] = {
      eightMiB + "; " + eightMiB + " >&2",
      eightMiB + " >&2; " + eightMiB,
      "i=0; while [ $i -lt 128 ]; do " + chunk + "; " + chunk + " >&2; i=$((i+1)); done",
  };
  for (const std::string& body : bodies) {
    TempDir dir;
    const std::string program = dir.file("flood");
    // A runner that stalls would leave the child blocked on a full pipe; the
    // time limit then ends the child, so the stall shows as a failed status
    // and a missing mark instead of a test that never finishes.
    test::writeFile(program,
                    shellScript("timeout 30 sh -c " + shellQuoted(body) + " && touch " +
                                shellQuoted(dir.file("finished"))),
                    0755);
    ProcessOutput output;
    Status status = runProcess(program, {}, &output);
    EXPECT_TRUE(status.ok()) << body << ": " << status.error();
    // The mark is touched only after "&&", so it proves that the body ran to its end within the
    // limit and that dropping output beyond the kept part did not cut the child short.
    EXPECT_TRUE(test::isRegularFile(dir.file("finished"))) << body;
    for (const std::string* stream : {&output.standardOutput, &output.standardError}) {
      EXPECT_EQ(stream->size(), kMaxKeptOutputBytes) << body;
      EXPECT_EQ(stream->find_first_not_of('\0'), std::string::npos) << body;
    }
  }
}

TEST(SubprocessRunProcess, KeepsTheStartOfEachStreamAndItsOutcome) {
  TempDir dir;
  // Three MiB that differ from place to place, so that a kept part taken
  // from anywhere but the start shows.
  std::string text;
  // The product wraps modulo 2^32, which is well defined for unsigned numbers, and the odd factor
  // gives a different number for each i here: 0, 2654435761, 1013904226 and so on.
  for (std::uint32_t i = 0; text.size() < 3 * kMaxKeptOutputBytes; ++i) {
    text += std::to_string(i * 2654435761u) + "\n";
  }
  test::writeFile(dir.file("text"), text);
  const std::string start = text.substr(0, kMaxKeptOutputBytes);
  struct Case {
    std::string body;
    std::string output;
    std::string error;
    std::string status;
  };
  const std::string cat = "cat " + shellQuoted(dir.file("text"));
  // The second case shows that the limit applies to each stream by itself and that the exit status
  // survives a cut stream; the third stays below the limit and is kept whole.
  const Case cases[] = {
      {cat + "; " + cat + " >&2; exit 0", start, start, ""},
      {cat + " >&2; printf short; exit 3", "short", start, "exit status 3"},
      {"printf 'just under'; exit 0", "just under", "", ""},
  };
  for (const Case& c : cases) {
    const std::string program = dir.file("talk");
    test::writeFile(program, shellScript(c.body), 0755);
    ProcessOutput output;
    const Status status = runProcess(program, {}, &output);
    EXPECT_EQ(status.error(), c.status) << c.body;
    // Compared inside EXPECT_TRUE, so a mismatch prints the script's body rather than two strings
    // of up to 1 MiB.
    EXPECT_TRUE(output.standardOutput == c.output) << c.body;
    EXPECT_TRUE(output.standardError == c.error) << c.body;
  }
}

TEST(SubprocessRunProcess, EndsWithTheChildWhileAProcessItLeftHoldsItsStreams) {
  TempDir dir;
  const std::string program = dir.file("leave-holder");
  const std::string fifo = dir.file("release");
  const std::string done = dir.file("holder-done");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The holder keeps both streams until the test writes to the FIFO (or a
  // minute has passed), then marks its end: a runner that waited for every
  // holder of the pipes would return only after the mark.
  test::writeFile(program,
                  shellScript("printf out; printf err >&2; (timeout 60 sh -c 'read x < \"$1\"' sh " +
                              shellQuoted(fifo) + "; touch " + shellQuoted(done) +
                              ") & exit 3"),
                  0755);
  ProcessOutput output;
  const Status status = runProcess(program, {}, &output);
  EXPECT_FALSE(test::isRegularFile(done)) << "returned only once the holder had ended";
  EXPECT_EQ(status.error(), "exit status 3");
  EXPECT_EQ(output.standardOutput, "out");
  EXPECT_EQ(output.standardError, "err");
  // Lets the holder go.
  const int release = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(release, 0);
  EXPECT_EQ(::write(release, "\n", 1), 1);
  ::close(release);
}

TEST(SubprocessRunProcess, ProgramThatCannotStartFails) {
  TempDir dir;
  const std::string noInterpreter = dir.file("no-interpreter");
  test::writeFile(noInterpreter, "#!/nonexistent/shell\n", 0755);
  const std::string notAProgram = dir.file("not-a-program");
  // The literal is split because "E" is a hex digit and would otherwise be read as part of the
  // escape. The 12 counts the 0x7f byte and the 11 characters after it.
  test::writeFile(notAProgram, std::string("\x7f" "ELF garbage", 12), 0755);
  const std::string missing = dir.file("missing");

  ProcessOutput output;
  Status status = runProcess(missing, {}, &output);
  EXPECT_EQ(status.error(), "fork/exec " + missing + ": No such file or directory");
  EXPECT_TRUE(status.absent());
  // A missing interpreter, a broken binary and a directory fail for different system reasons, so
  // only the start of the message is compared: rfind with position 0 matches nowhere but at the
  // beginning.
  for (const std::string& program : {noInterpreter, notAProgram, dir.path()}) {
    status = runProcess(program, {}, &output);
    EXPECT_EQ(status.error().rfind("fork/exec " + program + ": ", 0), 0u) << status.error();
  }
}

// Covers a variable added for the child, one removed and one left alone. The script's
// "${JUMPBOT_UNSET-unset}", without a colon, prints "unset" only when the variable is really gone;
// one merely emptied would print nothing.
TEST(SubprocessChild, RunsInTheGivenDirectoryWithTheGivenEnvironment) {
  TempDir dir;
  test::makeDirectory(dir.file("work"));
  const std::string program = dir.file("show");
  test::writeFile(program,
                  shellScript("pwd; printf '%s|%s|%s' \"$JUMPBOT_SET\" \"${JUMPBOT_UNSET-unset}\" "
                              "\"$JUMPBOT_KEPT\""),
                  0755);
  // Has to be present in this process, or its absence in the child would prove nothing about the
  // removal.
  ScopedEnv unset("JUMPBOT_UNSET", "present");
  ScopedEnv kept("JUMPBOT_KEPT", "kept");
  ChildSetup setup;
  setup.workingDirectory = dir.file("work");
  setup.environment = {{"JUMPBOT_SET", "set"}, {"JUMPBOT_UNSET", std::nullopt}};
  Child child;
  ASSERT_TRUE(Child::start(program, {}, setup, &child).ok());
  ProcessOutput output;
  for (bool more = true; more;) ASSERT_TRUE(child.readOutput(-1, &output, &more).ok());
  // The canonical form is used because the shell may report its directory with links resolved, and
  // the temporary directory's path may contain some.
  EXPECT_EQ(output.standardOutput,
            std::filesystem::canonical(dir.file("work")).string() + "\nset|unset|kept");
  EXPECT_TRUE(child.wait().ok());
}

// Only on POSIX: under Wine a child killed while it starts can leave its
// console's host holding the output pipes, so that they never end.
TEST(SubprocessChild, AChildStillRunningIsKilledAndCanBeWaitedFor) {
  TempDir dir;
  const std::string program = dir.file("wait");
  // With exec, sleep takes over the shell's process, so kill() hits the process that holds the
  // pipes. A sleep running as the shell's own child would outlive it and keep the streams open for
  // up to 30 seconds.
  test::writeFile(program, shellScript("echo ready; exec sleep 30"), 0755);
  Child child;
  ASSERT_TRUE(Child::start(program, {}, {}, &child).ok());
  ProcessOutput output;
  bool more = true;
  // Seeing output proves that the script is running before the timed read and the kill.
  while (more && output.standardOutput.empty()) {
    ASSERT_TRUE(child.readOutput(-1, &output, &more).ok());
  }
  // The child is silent but alive, so this read runs into its 100 ms limit, which counts as
  // success and not as a failure.
  ASSERT_TRUE(child.readOutput(100, &output, &more).ok());
  EXPECT_TRUE(more);  // nothing more came, and nothing ended
  EXPECT_EQ(output.standardOutput, "ready\n");
  child.kill();
  while (more) ASSERT_TRUE(child.readOutput(-1, &output, &more).ok());
  // Starts at 0 so that the -1 expected for a child ended by a signal must have been written by
  // wait().
  int exitStatus = 0;
  EXPECT_EQ(child.wait(&exitStatus).error(), "signal: killed");
  EXPECT_EQ(exitStatus, -1);
}

TEST(SubprocessChild, AnInterruptReachesTheChild) {
  TempDir dir;
  const std::string program = dir.file("wait");
  test::writeFile(program, shellScript("echo ready; exec sleep 30"), 0755);
  ChildSetup setup;
  // Without this, interrupt() is not promised to reach the child.
  setup.interruptible = true;
  Child child;
  ASSERT_TRUE(Child::start(program, {}, setup, &child).ok());
  ProcessOutput output;
  bool more = true;
  while (more && output.standardOutput.empty()) {
    ASSERT_TRUE(child.readOutput(-1, &output, &more).ok());
  }
  // Sent only after "ready" was read, so the signal meets the running script or the sleep that
  // replaces it. The reads that follow end once the process dies and its pipe ends close.
  child.interrupt();
  while (more) ASSERT_TRUE(child.readOutput(-1, &output, &more).ok());
  int exitStatus = 0;
  EXPECT_EQ(child.wait(&exitStatus).error(), "signal: interrupt");
  EXPECT_EQ(exitStatus, -1);
}

}  // namespace
}  // namespace jumpbot::platform
