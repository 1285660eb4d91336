// Tests of the rotation: the screenshot archived, old numbered entries removed, listing errors.
#include "archive/archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fault.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "testing/environment.h"
#include "testing/files.h"

namespace jumpbot {
namespace {

// Returns the names in the order listDirectory gives them. A failed listing marks the test as
// failed but still returns, so callers go on with whatever was filled in.
std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  platform::Status status = platform::listDirectory(dir, &names);
  EXPECT_TRUE(status.ok()) << status.error();
  return names;
}

TEST(RotateScreenshotsTest, ArchivesTheScreenshotAndRemovesNumberedEntriesOlderThanTenSeconds) {
  test::TempDir work;
  const std::string screenshot = work.file("jump.png");
  const std::string diagnostics = work.file("debugger");
  test::makeDirectory(diagnostics);
  auto inDiagnostics = [&](const std::string& name) { return diagnostics + "/" + name; };

  test::writeFile(screenshot, "this cycle");
  // Has the very name the screenshot is about to get, so the rename must replace its content.
  test::writeFile(inDiagnostics("1700000000.png"), "an older shot of the same second");
  test::writeFile(inDiagnostics("1699999990.png"), "aged 10");
  test::writeFile(inDiagnostics("1699999989.png"), "aged 11");
  test::writeFile(inDiagnostics("1700000005.png"), "from the future");
  // The age 1700000000 - (-2^63) wraps to -9223372035154775808, which is not above 10, so this
  // entry stays.
  test::writeFile(inDiagnostics("-9223372036854775808.png"), "wraps around");
  test::writeFile(inDiagnostics("1000.png"), "read-only", 0444);
  test::writeFile(inDiagnostics("12.txt"), "any extension");
  test::writeFile(inDiagnostics("12.tar.png"), "no number");
  test::writeFile(inDiagnostics("debug.log"), "log lines");
  // Without a dot the whole name is the number; being empty, this directory can be removed.
  test::makeDirectory(inDiagnostics("1600000000"));
  // The number 1600000001 is old enough, but the file inside makes the removal fail, and that
  // failure is ignored.
  test::makeDirectory(inDiagnostics("1600000001.d"));
  test::writeFile(inDiagnostics("1600000001.d/inside"), "keeps its directory");

  // The fixed clock makes the limit exact: 1699999990 has age 10 and stays, 1699999989 has age 11
  // and goes.
  rotateScreenshots(screenshot, diagnostics, [] { return std::int64_t{1700000000}; });

  EXPECT_FALSE(test::isRegularFile(screenshot));
  EXPECT_EQ(test::readFile(inDiagnostics("1700000000.png")), "this cycle");
  // Listed in byte order, since the comparison below is of whole vectors and so depends on the
  // order too.
  const std::vector<std::string> kept = {
      "-9223372036854775808.png", "12.tar.png", "1600000001.d", "1699999990.png",
      "1700000000.png", "1700000005.png", "debug.log",
  };
  EXPECT_EQ(entriesOf(diagnostics), kept);
  EXPECT_EQ(test::readFile(inDiagnostics("1600000001.d/inside")), "keeps its directory");
}

TEST(RotateScreenshotsTest, WithoutAScreenshotDoesNothing) {
  test::TempDir work;
  const std::string diagnostics = work.file("debugger");
  test::makeDirectory(diagnostics);
  test::writeFile(diagnostics + "/1.png", "very old");
  // Proves that the check for the screenshot comes before any use of the clock. ADD_FAILURE,
  // unlike FAIL, does not return, so the lambda can still give a value.
  auto clock = [] {
    ADD_FAILURE() << "the clock was read";
    return std::int64_t{1700000000};
  };

  rotateScreenshots(work.file("jump.png"), diagnostics, clock);
  EXPECT_EQ(entriesOf(diagnostics), std::vector<std::string>{"1.png"});

  // Not even listed: a missing directory raises nothing.
  EXPECT_NO_THROW(rotateScreenshots(work.file("jump.png"), work.file("missing"), clock));
}

TEST(RotateScreenshotsTest, AnUnlistableDirectoryRaisesTheListingError) {
  test::TempDir work;
  const std::string screenshot = work.file("jump.png");
  // Left uncreated on purpose: first the rename into it fails silently, then the listing raises
  // the Fault.
  const std::string diagnostics = work.file("debugger");
  test::writeFile(screenshot, "this cycle");
  try {
    rotateScreenshots(screenshot, diagnostics, [] { return std::int64_t{1700000000}; });
    ADD_FAILURE() << "no fault raised";
  } catch (const Fault& fault) {
    // The slash before the colon is there because rotateScreenshots lists its prefix, the
    // directory with "/" appended.
    const std::string expectedStart = "open " + diagnostics + "/: ";
    // Only the start is compared, as the reason after it is the system's own text.
    EXPECT_EQ(fault.message().substr(0, expectedStart.size()), expectedStart) << fault.message();
    EXPECT_GT(fault.message().size(), expectedStart.size()) << "no reason given";
  }
  // The move failed without a word: the screenshot stays where it was.
  EXPECT_EQ(test::readFile(screenshot), "this cycle");
}

TEST(DebuggerTest, MovesJumpPngIntoTheDiagnosticsDirectoryNamedByUnixSeconds) {
  test::TempDir root;
  test::makeDirectory(root.file("debugger"));
  test::makeDirectory(root.file("work"));
  test::writeFile(root.file("work/jump.png"), "screenshot");
  std::int64_t before = 0;
  std::int64_t after = 0;
  {
    // debugger looks for the relative name "jump.png", so the test has to run it from the
    // directory that holds the file.
    test::ScopedWorkingDirectory inWork(root.file("work"));
    // Divided as in timeStamp, so the values are comparable. The second may change during the
    // call, hence a range from before to after instead of one expected value.
    before = platform::unixNanoseconds() / 1'000'000'000;
    debugger(root.file("debugger"));
    after = platform::unixNanoseconds() / 1'000'000'000;
  }

  const std::vector<std::string> archived = entriesOf(root.file("debugger"));
  ASSERT_EQ(archived.size(), 1u);
  const std::string& name = archived[0];
  // Keeps size() - 4 below from wrapping around and guarantees at least one character before the
  // extension.
  ASSERT_GT(name.size(), 4u);
  EXPECT_EQ(name.substr(name.size() - 4), ".png");
  const std::int64_t seconds = std::stoll(name.substr(0, name.size() - 4));
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  EXPECT_EQ(test::readFile(root.file("debugger/" + name)), "screenshot");
  EXPECT_FALSE(test::isRegularFile(root.file("work/jump.png")));
}

}  // namespace
}  // namespace jumpbot
