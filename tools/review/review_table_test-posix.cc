// Screenshots of every kind played once through jumpbot with a stand-in
// adb, then reviewed: the review's line is the line jumpbot logged for the
// same file, and its frame marks the pixels that line names.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "frame.h"
#include "locate/texts.h"
#include "review.h"
#include "review_testing.h"
#include "sheet.h"
#include "testing/adb.h"
#include "testing/files.h"
#include "testing/installation.h"
#include "testing/log.h"

namespace jumpbot::review {
namespace {

using test::Rect;

const Rect kPiece{300, 1200, 390, 1290, test::kPieceColour};
const Rect kPlatform{700, 900, 900, 1000, {200, 100, 50}};

// The message jumpbot logs for the screenshot `png` in its one cycle: its
// press is refused, so that a found jump ends there too (with a crash
// report after the press line).
std::string jumpbotLine(const std::string& png) {
  jumpbot::test::Installation app(JUMPBOT_EXE);
  app.writeStandInAdb(jumpbot::test::kSteeredAdbBody);
  jumpbot::test::writeFile(app.path("shot.png"), png);
  jumpbot::test::ChildOptions options;
  options.env["ADB_SCREENSHOT"] = app.path("shot.png");
  options.env["ADB_PRESS_STATUS"] = "1";
  options.input = "2.04\n\n";
  const jumpbot::test::ChildResult result = app.run(options);
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
  const std::vector<std::string> messages =
      jumpbot::test::logMessages(jumpbot::test::readFile(app.logFile()));
  return messages.size() >= 2 ? messages[1] : "";
}

struct ScreenshotCase {
  const char* name;
  std::string png;
  bool points;  // a press line names both points
};

std::string cutShort(std::string png) {
  png.resize(png.size() / 2);
  return png;
}

TEST(ReviewTableTest, EachLineIsWhatTheCycleLoggedAndTheMarksStandOnItsPoints) {
  const std::string found = test::screenshotPng(1080, 1920, {kPiece, kPlatform});
  const ScreenshotCase cases[] = {
      {"found", found, true},
      {"no piece", test::screenshotPng(1080, 1920, {kPlatform}), false},
      {"no landing point", test::screenshotPng(1080, 1920, {kPiece}), false},
      {"not a PNG", "GIF89a, not a PNG at all", false},
      {"cut short", cutShort(found), false},
      {"16-bit", test::screenshotPng(1080, 1920, {kPiece, kPlatform}, 16), false},
      // 20:9: the skipped band is taller, the objects lie below it.
      {"tall", test::screenshotPng(1080, 2340, {{300, 1500, 390, 1590, test::kPieceColour},
                                                {700, 1200, 900, 1300, {200, 100, 50}}}),
       true},
  };
  const std::regex points(R"(^from:\[(\d+) (\d+)\] to:\[(\d+) (\d+)\] press:\d+ms$)");
  for (const ScreenshotCase& c : cases) {
    const std::string logged = jumpbotLine(c.png);
    ASSERT_FALSE(logged.empty()) << c.name;

    jumpbot::test::TempDir dir;
    jumpbot::test::writeFile(dir.file("shot.png"), c.png);
    const jumpbot::test::ChildResult result =
        test::runReview({"--coefficient", "2.04", "shot.png"}, dir.path());
    const auto lines = test::reviewLines(result.standardOutput);
    ASSERT_EQ(lines.size(), 1u) << c.name << ": " << result.standardOutput << result.standardError;
    EXPECT_EQ(lines[0].first, "shot.png") << c.name;
    const std::string& line = lines[0].second;
    const bool cycleLine = line.starts_with("from:[") || line == kNoJumpCubeText ||
                           line == kNoTargetText;
    if (cycleLine) {
      EXPECT_EQ(line, logged) << c.name;
      EXPECT_EQ(result.exitStatus, kEveryScreenshotRead) << c.name;
    } else {
      // A fault: the cycle's crash report is its text and the trace.
      EXPECT_TRUE(logged.starts_with(line + ": ")) << c.name << ": " << line << " / " << logged;
      EXPECT_EQ(result.exitStatus, kSomethingFailed) << c.name;
    }

    const std::optional<Image> sheet = test::readSheet(dir.file(kDefaultSheet));
    ASSERT_TRUE(sheet.has_value()) << c.name;
    EXPECT_EQ(test::sheetFrames(*sheet).size(), 1u) << c.name;
    std::smatch m;
    ASSERT_EQ(std::regex_match(line, m, points), c.points) << c.name << ": " << line;
    if (c.points) {
      const Point piece = framePoint({std::stoll(m[1]), std::stoll(m[2])});
      const Point target = framePoint({std::stoll(m[3]), std::stoll(m[4])});
      EXPECT_TRUE(test::isMarkCentre(*sheet, kSheetGap + piece.x, kSheetGap + piece.y, kPieceMark))
          << c.name;
      EXPECT_TRUE(
          test::isMarkCentre(*sheet, kSheetGap + target.x, kSheetGap + target.y, kTargetMark))
          << c.name;
    } else {
      EXPECT_FALSE(test::holdsColour(*sheet, kPieceMark)) << c.name;
      EXPECT_FALSE(test::holdsColour(*sheet, kTargetMark)) << c.name;
    }
  }
}

}  // namespace
}  // namespace jumpbot::review
