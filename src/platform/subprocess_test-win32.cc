// Tests of the child runner on Windows: PATH and PATHEXT, batch files, streams, failures.
#include "platform/subprocess.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "testing/environment.h"
#include "testing/files.h"

namespace jumpbot::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

const char kNotFound[] = "exec: \"adb\": executable file not found in $PATH";

// `text`, which is ASCII, as a narrow string.
std::string narrowForTest(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// `path` with backslashes only, as the system writes paths.
std::string backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

struct SearchCase {
  const char* name;
  std::optional<std::string> pathext;  // nullopt: unset
  std::string path;                    // "@" stands for the root directory
  std::vector<std::string> files;      // under the root; a name ending in "/" is a directory
  std::string expected;                // "" when nothing is found; "@" as in path
};

TEST(FindProgramTest, FollowsPathAndPathext) {
  const SearchCase cases[] = {
      {"without PATHEXT .exe wins over .bat", std::nullopt, "@\\a",
       {"a/adb.bat", "a/adb.exe", "a/adb.cmd"}, "@\\a\\adb.exe"},
      {"without PATHEXT .com comes first", std::nullopt, "@\\a",
       {"a/adb.exe", "a/adb.com"}, "@\\a\\adb.com"},
      {"without PATHEXT a .cmd is found", std::nullopt, "@\\a", {"a/adb.cmd"}, "@\\a\\adb.cmd"},
      {"an empty PATHEXT is the classic list", "", "@\\a", {"a/adb.bat", "a/adb.exe"},
       "@\\a\\adb.exe"},
      {"a custom order is honoured", ".BAT;.EXE", "@\\a", {"a/adb.exe", "a/adb.bat"},
       "@\\a\\adb.bat"},
      {"entries without dots and empty entries", ";bat;;EXE;", "@\\a",
       {"a/adb.exe", "a/adb.bat"}, "@\\a\\adb.bat"},
      {"extensions outside PATHEXT are not tried", ".EXE", "@\\a", {"a/adb.bat", "a/adb.com"},
       ""},
      {"the bare name is not tried", std::nullopt, "@\\a", {"a/adb"}, ""},
      {"directories in order before extensions", ".BAT;.EXE", "@\\a;@\\b",
       {"a/adb.exe", "b/adb.bat"}, "@\\a\\adb.exe"},
      {"a directory named adb.exe is skipped", std::nullopt, "@\\a;@\\b",
       {"a/adb.exe/", "b/adb.exe"}, "@\\b\\adb.exe"},
      {"the working directory is not searched", std::nullopt, "@\\a", {"work/adb.exe"}, ""},
      {"unless PATH lists it", std::nullopt, "@\\a;.", {"work/adb.exe"}, ".\\adb.exe"},
      {"empty entries name no directory", std::nullopt, ";@\\a;;", {"work/adb.exe"}, ""},
      {"a trailing separator", std::nullopt, "@\\a\\", {"a/adb.exe"}, "@\\a\\adb.exe"},
      {"forward slashes", std::nullopt, "@/a", {"a/adb.exe"}, "@/a\\adb.exe"},
      {"a quoted entry may hold a semicolon", std::nullopt, "\"@\\c;d\";@\\a",
       {"c;d/adb.exe", "a/adb.exe"}, "@\\c;d\\adb.exe"},
      {"a name that is not ASCII", std::nullopt, "@\\平台 工具", {"平台 工具/adb.exe"},
       "@\\平台 工具\\adb.exe"},
      {"an empty PATH", std::nullopt, "", {"work/adb.exe"}, ""},
  };
  // Stepping past the inserted root keeps an "@" inside the root itself from being replaced again.
  // With root R, "@\a;@\b" becomes "R\a;R\b".
  auto expand = [](std::string text, const std::string& root) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
      text.replace(at, 1, root);
      at += root.size();
    }
    return text;
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string root = backslashed(dir.path());
    // All five directories exist in every case, so only the listed files make the difference, and
    // each of those finds its parent in place.
    for (const char* directory : {"a", "b", "c;d", "work", "平台 工具"}) {
      test::makeDirectory(dir.file(directory));
    }
    for (const std::string& name : c.files) {
      if (name.ends_with("/")) {
        test::makeDirectory(dir.file(name.substr(0, name.size() - 1)));
      } else {
        test::writeFile(dir.file(name), name);
      }
    }
    // Declared after dir and so undone before it: the process must leave this directory before it
    // is removed, since Windows refuses to remove a current directory.
    test::ScopedWorkingDirectory inWork(dir.file("work"));
    ScopedEnv pathext("PATHEXT", c.pathext);
    ScopedEnv path("PATH", expand(c.path, root));

    std::string found;
    const Status status = findProgram("adb", &found);
    if (c.expected.empty()) {
      EXPECT_TRUE(status.absent());
      EXPECT_EQ(status.error(), kNotFound);
    } else {
      // A failed assertion leaves the whole test, so the cases after this one do not run; the
      // other checks let the loop go on.
      ASSERT_TRUE(status.ok()) << status.error();
      EXPECT_EQ(found, expand(c.expected, root));
    }
  }
}

TEST(FindProgramTest, AnUnsetPathFindsNothing) {
  TempDir dir;
  // The program lies in the working directory, so the test also shows that an unset PATH does not
  // fall back to searching there.
  test::writeFile(dir.file("adb.exe"), "");
  test::ScopedWorkingDirectory inDir(dir.path());
  ScopedEnv path("PATH", std::nullopt);
  std::string found;
  const Status status = findProgram("adb", &found);
  EXPECT_TRUE(status.absent());
  EXPECT_EQ(status.error(), kNotFound);
}

// Batch files run through the command interpreter, which would take these
// characters for its own syntax.
TEST(RunProcessTest, ABatchFileGetsNoArgumentTheInterpreterWouldRead) {
  TempDir dir;
  const std::string batch = dir.file("adb.bat");
  const std::string ran = dir.file("ran");
  test::writeFile(batch, "@echo off\r\necho ran> \"" + backslashed(ran) + "\"\r\n");
  // The marker file is not removed between rounds, so one run of the script fails the check for
  // each later argument too.
  for (const std::string arg : {"a&b", "a|b", "a<b", "a>b", "a^b", "%PATH%", "!x!", "(", ")",
                                "\"", "a\nb", "a\rb"}) {
    ProcessOutput output;
    const Status status = runProcess(batch, {"shell", arg}, &output);
    EXPECT_EQ(status.error(), "exec: \"" + batch + "\": argument not safe for a batch file")
        << arg;
    EXPECT_FALSE(test::isRegularFile(ran)) << arg;
  }
  // Upper-case and .cmd names are batch files too.
  for (const char* name : {"ADB.BAT", "adb.cmd"}) {
    const std::string other = dir.file(name);
    // Run to its end, this script would succeed, so the failure expected below cannot be the
    // script's own status.
    test::writeFile(other, "@echo off\r\n");
    EXPECT_FALSE(runProcess(other, {"a&b"}, nullptr).ok()) << name;
  }
}

TEST(RunProcessTest, ABatchFileRunsWithPlainArgumentsAndItsStatusCounts) {
  TempDir dir;
  const std::string batch = dir.file("adb.bat");
  test::writeFile(batch,
                     "@echo off\r\n"
                     "echo out %1 %2 %3\r\n"
                     "echo err 1>&2\r\n"
                     "if \"%1\"==\"fail\" exit /b 3\r\n"
                     "exit /b 0\r\n");
  ProcessOutput output;
  // The asterisk must arrive as written, with no wildcard expansion on the way.
  Status status = runProcess(batch, {"pull", "/sdcard/jump*.png", "."}, &output);
  EXPECT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(output.standardOutput, "out pull /sdcard/jump*.png .\r\n");
  // The space before 1>&2 in the script belongs to the echoed text, hence the one before the line
  // end.
  EXPECT_EQ(output.standardError, "err \r\n");
  status = runProcess(batch, {"fail"}, &output);
  EXPECT_EQ(status.error(), "exit status 3");
}

TEST(RunProcessTest, KeepsTheStartOfEachStreamAndItsOutcome) {
  TempDir dir;
  // Three MiB that differ from place to place, so that a kept part taken
  // from anywhere but the start shows.
  std::string text;
  // The product wraps modulo 2^32, and as the multiplier is odd, different i give different
  // numbers: 0, 2654435761, 1013904226 and so on. No line therefore repeats.
  for (std::uint32_t i = 0; text.size() < 3 * kMaxKeptOutputBytes; ++i) {
    text += std::to_string(i * 2654435761u) + "\r\n";
  }
  test::writeFile(dir.file("text.txt"), text);
  const std::string batch = dir.file("flood.bat");
  // %~dp0 is the script's own directory, so the text is found whatever the working directory. The
  // exit line is reached only after both copies, so status 4 shows that the child could write far
  // more than is kept without getting stuck.
  test::writeFile(batch,
                     "@echo off\r\n"
                     "type \"%~dp0text.txt\"\r\n"
                     "type \"%~dp0text.txt\" 1>&2\r\n"
                     "exit /b 4\r\n");
  ProcessOutput output;
  const Status status = runProcess(batch, {}, &output);
  EXPECT_EQ(status.error(), "exit status 4");
  const std::string start = text.substr(0, kMaxKeptOutputBytes);
  // Compared inside EXPECT_TRUE so that a failure prints the size instead of the whole text.
  EXPECT_TRUE(output.standardOutput == start) << output.standardOutput.size();
  EXPECT_TRUE(output.standardError == start) << output.standardError.size();
}

TEST(RunProcessTest, EndsWithTheChildWhileAProcessItLeftHoldsItsStreams) {
  // The holder keeps both streams until this event is set (or a minute has
  // passed): a runner that waited for every holder of the pipes would
  // return only after it ended.
  const std::wstring name = L"jumpbot-holder-" + std::to_wstring(::GetCurrentProcessId());
  HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(release, nullptr);
  ProcessOutput output;
  const Status status = runProcess(HOLDER_PROBE, {"hold", narrowForTest(name)}, &output);
  const DWORD holderId = static_cast<DWORD>(std::stoul("0" + output.standardOutput));
  HANDLE holder = ::OpenProcess(SYNCHRONIZE, FALSE, holderId);
  const bool holderAlive =
      holder != nullptr && ::WaitForSingleObject(holder, 0) == WAIT_TIMEOUT;
  ::SetEvent(release);
  if (holder != nullptr) {
    ::WaitForSingleObject(holder, 60000);
    ::CloseHandle(holder);
  }
  ::CloseHandle(release);
  EXPECT_TRUE(holderAlive) << "returned only once the holder had ended";
  EXPECT_EQ(status.error(), "exit status 3");
  EXPECT_NE(holderId, 0u) << output.standardOutput;
  EXPECT_EQ(output.standardError, "err");
}

TEST(RunProcessTest, AProgramThatCannotStartFails) {
  TempDir dir;
  const std::string missing = dir.file("missing.exe");
  Status status = runProcess(missing, {}, nullptr);
  EXPECT_TRUE(status.error().starts_with("CreateProcess " + missing + ": ")) << status.error();
  const std::string notAProgram = dir.file("not-a-program.exe");
  // The file exists and begins like an executable but has no complete header, so here the system
  // refuses the content, not the path.
  test::writeFile(notAProgram, "MZ but nothing more");
  status = runProcess(notAProgram, {}, nullptr);
  EXPECT_TRUE(status.error().starts_with("CreateProcess " + notAProgram + ": ")) << status.error();
}

}  // namespace
}  // namespace jumpbot::platform
