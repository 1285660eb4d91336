#include "archive/archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fault.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/testing.h"

namespace jumpbot {
namespace {

std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  platform::Status status = platform::listDirectory(dir, &names);
  EXPECT_TRUE(status.ok()) << status.error;
  return names;
}

TEST(RotateScreenshotsTest, ArchivesTheScreenshotAndRemovesNumberedEntriesOlderThanTenSeconds) {
  testing::TempDir work;
  const std::string screenshot = work.file("jump.png");
  const std::string diagnostics = work.file("debugger");
  testing::makeDirectory(diagnostics);
  auto inDiagnostics = [&](const std::string& name) { return diagnostics + "/" + name; };

  testing::writeFile(screenshot, "this cycle");
  testing::writeFile(inDiagnostics("1700000000.png"), "an older shot of the same second");
  testing::writeFile(inDiagnostics("1699999990.png"), "aged 10");
  testing::writeFile(inDiagnostics("1699999989.png"), "aged 11");
  testing::writeFile(inDiagnostics("1700000005.png"), "from the future");
  testing::writeFile(inDiagnostics("-9223372036854775808.png"), "wraps around");
  testing::writeFile(inDiagnostics("1000.png"), "read-only", 0444);
  testing::writeFile(inDiagnostics("12.txt"), "any extension");
  testing::writeFile(inDiagnostics("12.tar.png"), "no number");
  testing::writeFile(inDiagnostics("debug.log"), "log lines");
  testing::makeDirectory(inDiagnostics("1600000000"));
  testing::makeDirectory(inDiagnostics("1600000001.d"));
  testing::writeFile(inDiagnostics("1600000001.d/inside"), "keeps its directory");

  rotateScreenshots(screenshot, diagnostics, [] { return std::int64_t{1700000000}; });

  EXPECT_FALSE(testing::isRegularFile(screenshot));
  EXPECT_EQ(testing::readFile(inDiagnostics("1700000000.png")), "this cycle");
  const std::vector<std::string> kept = {
      "-9223372036854775808.png", "12.tar.png", "1600000001.d", "1699999990.png",
      "1700000000.png", "1700000005.png", "debug.log",
  };
  EXPECT_EQ(entriesOf(diagnostics), kept);
  EXPECT_EQ(testing::readFile(inDiagnostics("1600000001.d/inside")), "keeps its directory");
}

TEST(RotateScreenshotsTest, WithoutAScreenshotDoesNothing) {
  testing::TempDir work;
  const std::string diagnostics = work.file("debugger");
  testing::makeDirectory(diagnostics);
  testing::writeFile(diagnostics + "/1.png", "very old");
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
  testing::TempDir work;
  const std::string screenshot = work.file("jump.png");
  const std::string diagnostics = work.file("debugger");
  testing::writeFile(screenshot, "this cycle");
  try {
    rotateScreenshots(screenshot, diagnostics, [] { return std::int64_t{1700000000}; });
    ADD_FAILURE() << "no fault raised";
  } catch (const Fault& fault) {
    const std::string expectedStart = "open " + diagnostics + "/: ";
    EXPECT_EQ(fault.message().substr(0, expectedStart.size()), expectedStart) << fault.message();
    EXPECT_GT(fault.message().size(), expectedStart.size()) << "no reason given";
  }
  // The move failed without a word: the screenshot stays where it was.
  EXPECT_EQ(testing::readFile(screenshot), "this cycle");
}

TEST(DebuggerTest, MovesJumpPngIntoTheDiagnosticsDirectoryNamedByUnixSeconds) {
  testing::TempDir root;
  testing::makeDirectory(root.file("debugger"));
  testing::makeDirectory(root.file("work"));
  testing::writeFile(root.file("work/jump.png"), "screenshot");
  std::int64_t before = 0;
  std::int64_t after = 0;
  {
    testing::ScopedWorkingDirectory inWork(root.file("work"));
    before = platform::unixNanoseconds() / 1'000'000'000;
    debugger(root.file("debugger"));
    after = platform::unixNanoseconds() / 1'000'000'000;
  }

  const std::vector<std::string> archived = entriesOf(root.file("debugger"));
  ASSERT_EQ(archived.size(), 1u);
  const std::string& name = archived[0];
  ASSERT_GT(name.size(), 4u);
  EXPECT_EQ(name.substr(name.size() - 4), ".png");
  const std::int64_t seconds = std::stoll(name.substr(0, name.size() - 4));
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  EXPECT_EQ(testing::readFile(root.file("debugger/" + name)), "screenshot");
  EXPECT_FALSE(testing::isRegularFile(root.file("work/jump.png")));
}

}  // namespace
}  // namespace jumpbot
