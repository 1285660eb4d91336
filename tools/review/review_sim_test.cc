// jumpbot playing the simulated phone until its game ends, then
// jumpbot-review on what the run left: the debugger folder beside the
// program and jump.png in the working folder. The folders' names hold
// blanks and Chinese, as a user's may.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "frame.h"
#include "platform/fs.h"
#include "review.h"
#include "review_testing.h"
#include "testing/files.h"
#include "testing/installation.h"
#include "testing/log.h"

namespace jumpbot::review {
namespace {

const jumpbot::test::InstallationFolders kFolders{"程序 bin", "platform tools 工具", "工作 work"};

std::string fileNameOf(const std::string& path) {
  return path.substr(path.find_last_of("/\\") + 1);
}

TEST(ReviewSimulatedRunTest, EveryArchivedScreenshotGetsOneOfTheRunsPressLines) {
  jumpbot::test::Installation app(JUMPBOT_EXE, kFolders);
  app.installAdb(PHONE_SIM_ADB);
  // The review program beside jumpbot, as cmake --install puts it.
  const std::string review = app.path(kFolders.program + "/" + fileNameOf(REVIEW_EXE));
  jumpbot::test::writeFile(review, jumpbot::test::readFile(REVIEW_EXE), 0755);

  jumpbot::test::ChildOptions options;
  options.env["JUMPSIM_HOME"] = app.path("phone");
  options.env["JUMPSIM_SEED"] = "7";
  options.env["JUMPSIM_MAX_JUMPS"] = "3";
  options.input = "2.04\n\n";
  const jumpbot::test::ChildResult played = app.run(options);
  ASSERT_EQ(played.exitStatus, 0) << played.standardOutput;
  const std::vector<std::string> messages =
      jumpbot::test::logMessages(jumpbot::test::readFile(app.logFile()));
  std::vector<std::string> presses;
  for (const std::string& m : messages) {
    if (m.starts_with("from:")) presses.push_back(m);
  }
  ASSERT_FALSE(presses.empty()) << played.standardOutput;

  const std::string debugger = app.path(kFolders.program + "/debugger");
  std::vector<std::string> archived;
  ASSERT_TRUE(platform::listDirectory(debugger, &archived).ok());
  std::erase_if(archived, [](const std::string& name) {
    return !name.ends_with(".png") || !archiveNumber(name).has_value();
  });
  ASSERT_FALSE(archived.empty());

  // The debugger folder, named on the command line.
  const jumpbot::test::ChildResult result = test::runReview({debugger}, app.path(kFolders.work));
  EXPECT_EQ(result.exitStatus, kEveryScreenshotRead) << result.standardError;
  const auto lines = test::reviewLines(result.standardOutput);
  ASSERT_EQ(lines.size(), archived.size()) << result.standardOutput;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].first, debugger + "/" + archived[i]);
    EXPECT_NE(std::find(presses.begin(), presses.end(), lines[i].second), presses.end())
        << lines[i].second;
  }
  const std::optional<Image> sheet =
      test::readSheet(app.path(kFolders.work + "/" + std::string(kDefaultSheet)));
  ASSERT_TRUE(sheet.has_value());
  const std::vector<test::SheetFrame> frames = test::sheetFrames(*sheet);
  ASSERT_EQ(frames.size(), archived.size());
  // Every frame's caption: the log and the rerun agree.
  for (const test::SheetFrame& f : frames) {
    EXPECT_TRUE(test::holdsColour(*sheet, kCaptionAgrees, f.left, f.captionTop,
                                  f.left + kFrameWidth, f.captionBottom));
    EXPECT_FALSE(test::holdsColour(*sheet, kCaptionDiffers, f.left, f.captionTop,
                                   f.left + kFrameWidth, f.captionBottom));
  }

  // With no path: the same folder, found beside the program, then the
  // screenshot the run ended on, with the line it ended with.
  jumpbot::test::ChildOptions inWork;
  inWork.workingDirectory = app.path(kFolders.work);
  const jumpbot::test::ChildResult byDefault = jumpbot::test::runChild(review, {}, inWork);
  EXPECT_EQ(byDefault.exitStatus, kEveryScreenshotRead) << byDefault.standardError;
  const auto defaultLines = test::reviewLines(byDefault.standardOutput);
  ASSERT_EQ(defaultLines.size(), archived.size() + 1) << byDefault.standardOutput;
  for (std::size_t i = 0; i < archived.size(); ++i) {
    EXPECT_EQ(fileNameOf(defaultLines[i].first), archived[i]);
    EXPECT_EQ(defaultLines[i].second, lines[i].second);
  }
  EXPECT_EQ(defaultLines.back().first, "jump.png");
  EXPECT_EQ(defaultLines.back().second, messages.back());
}

}  // namespace
}  // namespace jumpbot::review
