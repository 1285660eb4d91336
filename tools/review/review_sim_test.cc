// jumpbot playing the simulated phone until its game ends, then
// jumpbot-review on what the run left: the debugger folder beside the
// program and jump.png in the working folder. The folders' names hold
// blanks and Chinese, as a user's may.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "base/format.h"
#include "escape.h"
#include "frame.h"
#include "locate/landing.h"
#include "locate/locate.h"
#include "platform/fs.h"
#include "screenshot/prepare.h"
#include "review.h"
#include "review_testing.h"
#include "testing/files.h"
#include "testing/installation.h"
#include "testing/log.h"

namespace jumpbot::review {
namespace {

const jumpbot::test::InstallationFolders kFolders{"程序 bin", "platform tools 工具", "工作 work"};

// Cuts after the last separator of either kind, as Windows paths may mix them. Without a separator
// find_last_of gives npos, and npos + 1 wraps to 0, so a bare name such as jump.png comes back
// whole.
std::string fileNameOf(const std::string& path) {
  return path.substr(path.find_last_of("/\\") + 1);
}

TEST(ReviewSimulatedRunTest, EveryArchivedScreenshotGetsOneOfTheRunsPressLines) {
  jumpbot::test::Installation app(JUMPBOT_EXE, kFolders);
  app.installAdb(PHONE_SIM_ADB);
  // The review program beside jumpbot, as cmake --install puts it.
  const std::string review = app.path(kFolders.program + "/" + fileNameOf(REVIEW_EXE));
  // The copy is started as a program further down, so it needs the executable bits of mode 0755.
  jumpbot::test::writeFile(review, jumpbot::test::readFile(REVIEW_EXE), 0755);

  jumpbot::test::ChildOptions options;
  // The phone keeps its state inside this installation, and the seed and the jump limit are fixed,
  // so that neither an earlier run nor chance decides what is archived.
  options.env["JUMPSIM_HOME"] = app.path("phone");
  options.env["JUMPSIM_SEED"] = "7";
  options.env["JUMPSIM_MAX_JUMPS"] = "3";
  options.input = "2.04\n\n";
  const jumpbot::test::ChildResult played = app.run(options);
  ASSERT_EQ(played.exitStatus, 0) << played.standardOutput;
  const std::vector<std::string> messages =
      jumpbot::test::logMessages(jumpbot::test::readFile(app.logFile()));
  // The log also holds messages that are no jumps, such as the coefficient. Those that begin with
  // from: are the lines a review may give for an archived screenshot.
  std::vector<std::string> presses;
  for (const std::string& m : messages) {
    if (m.starts_with("from:")) presses.push_back(m);
  }
  ASSERT_FALSE(presses.empty()) << played.standardOutput;

  const std::string debugger = app.path(kFolders.program + "/debugger");
  std::vector<std::string> archived;
  ASSERT_TRUE(platform::listDirectory(debugger, &archived).ok());
  // Drops the log and whatever else lies in the folder. What stays is compared with the output by
  // index, so it has to keep the order in which the review lists the same files.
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
    // The review prints the folder as it was given, a slash and the name, and then escapes the
    // whole. The expected text goes through the same escaping, because a Windows path holds
    // backslashes that come out doubled.
    EXPECT_EQ(lines[i].first, escapedText(debugger + "/" + archived[i]));
    // This asks just that the line is one of the run's press lines. Whether it belongs to this
    // very screenshot is left to the caption colours below, which compare it with the log.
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
    // The box spans the frame's width and the caption's height, with the right and bottom limits
    // left out, so a neighbouring frame cannot lend its colour.
    EXPECT_TRUE(test::holdsColour(*sheet, kCaptionAgrees, f.left, f.captionTop,
                                  f.left + kFrameWidth, f.captionBottom));
    EXPECT_FALSE(test::holdsColour(*sheet, kCaptionDiffers, f.left, f.captionTop,
                                   f.left + kFrameWidth, f.captionBottom));
  }

  // With no path: the same folder, found beside the program, then the
  // screenshot the run ended on, with the line it ended with.
  jumpbot::test::ChildOptions inWork;
  inWork.workingDirectory = app.path(kFolders.work);
  // Started with runChild, not runReview: runReview starts REVIEW_EXE where it was built, while
  // the default folder is looked for beside the program, so the copy next to jumpbot has to be the
  // one that runs.
  const jumpbot::test::ChildResult byDefault = jumpbot::test::runChild(review, {}, inWork);
  EXPECT_EQ(byDefault.exitStatus, kEveryScreenshotRead) << byDefault.standardError;
  const auto defaultLines = test::reviewLines(byDefault.standardOutput);
  ASSERT_EQ(defaultLines.size(), archived.size() + 1) << byDefault.standardOutput;
  for (std::size_t i = 0; i < archived.size(); ++i) {
    // Names are compared without their folder, since the review finds the folder itself here and
    // may spell its path in another way than the test does.
    EXPECT_EQ(fileNameOf(defaultLines[i].first), archived[i]);
    EXPECT_EQ(defaultLines[i].second, lines[i].second);
  }
  EXPECT_EQ(defaultLines.back().first, "jump.png");
  // The last message of the log belongs to the screenshot that ended the game. It is no press
  // line, so it is taken from messages and not from presses.
  EXPECT_EQ(defaultLines.back().second, messages.back());
}

// The landing field that the locators themselves give for the screenshot
// at `path`.
std::string expectedLandingField(const std::string& path) {
  // The steps depend on each other: the face is searched from the piece's position, so without a
  // piece findLandingFace is not called and the field is the same as for a missing face.
  const Image reduced = readReducedScreenshot(path);
  const std::optional<Point> piece = findJumpCube(reduced);
  const std::optional<LandingFace> face =
      piece ? findLandingFace(reduced, *piece) : std::nullopt;
  if (!face) return "landing: not found";
  // The offset is the piece minus the face's centre. A piece at x 305 over a centre at x 300 gives
  // 5; a negative value means left of the centre, or above it for y.
  return "landing: face [" + decimalText(face->centre.x) + " " + decimalText(face->centre.y) +
         "] offset [" + decimalText(piece->x - face->centre.x) + " " +
         decimalText(piece->y - face->centre.y) + "]";
}

TEST(ReviewLandingTest, TheLandingFieldIsTheLocatorsFaceAndTheSheetMarksIt) {
  jumpbot::test::TempDir dir;
  jumpbot::test::makeDirectory(dir.file("shots"));
  // Simulated frames of three screens, a screenshot without a piece and
  // one that is no PNG.
  const std::vector<std::string> screens = {"720x1280", "1080x2340", "1220x2712"};
  for (std::size_t i = 0; i < screens.size(); ++i) {
    // Each screen size gets a home folder of its own, so that one simulated phone does not go on
    // from the state of another.
    jumpbot::test::ChildOptions options;
    options.workingDirectory = dir.path();
    options.env["JUMPSIM_HOME"] = dir.file("phone-" + screens[i]);
    options.env["JUMPSIM_SCREEN"] = screens[i];
    options.env["JUMPSIM_SEED"] = "3";
    // The order matters: screencap makes the picture on the phone and pull then brings it into the
    // working folder as jump.png.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"shell", "screencap", "-p", "/sdcard/jump.png"},
          std::vector<std::string>{"pull", "/sdcard/jump.png", "."}}) {
      const jumpbot::test::ChildResult done = jumpbot::test::runChild(PHONE_SIM_ADB, command, options);
      ASSERT_EQ(done.exitStatus, 0) << done.standardError;
    }
    // Moving the file away frees the name jump.png for the next screen. The prefixes sim-, t- and
    // u- put the simulated frames first in name order, which the loop over the lines relies on.
    ASSERT_TRUE(platform::renameReplacing(dir.file("jump.png"),
                                          dir.file("shots/sim-" + screens[i] + ".png"))
                    .ok());
  }
  jumpbot::test::writeFile(dir.file("shots/t-empty.png"), test::screenshotPng(720, 1280, {}));
  jumpbot::test::writeFile(dir.file("shots/u-broken.png"), "no PNG");

  const jumpbot::test::ChildResult plain =
      test::runReview({"--out", "plain.png", "shots"}, dir.path());
  const jumpbot::test::ChildResult landing =
      test::runReview({"--landing", "--out", "landing.png", "shots"}, dir.path());
  EXPECT_EQ(landing.exitStatus, kSomethingFailed) << landing.standardError;  // the broken one
  const auto plainLines = test::reviewLines(plain.standardOutput);
  const auto lines = test::reviewLines(landing.standardOutput);
  ASSERT_EQ(lines.size(), 5u) << landing.standardOutput;
  ASSERT_EQ(plainLines.size(), 5u) << plain.standardOutput;
  int faces = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& rest = lines[i].second;
    // reviewLines has already cut the path off at the first tab, so the tab found here is the one
    // between the message and the landing field.
    const std::size_t tab = rest.find('\t');
    ASSERT_NE(tab, std::string::npos) << rest;
    // The line as without --landing, then the face.
    EXPECT_EQ(rest.substr(0, tab), plainLines[i].second);
    const std::string field = rest.substr(tab + 1);
    // The first three lines are the simulated frames, but in name order: 1080x2340, 1220x2712,
    // 720x1280. That is not the order of screens, so the file is taken from the line's own path
    // and not from screens[i].
    if (i < screens.size()) {
      EXPECT_EQ(field, expectedLandingField(dir.file(lines[i].first))) << lines[i].first;
      faces += field.starts_with("landing: face [") ? 1 : 0;
    } else {
      EXPECT_EQ(field, "landing: not found") << lines[i].first;
    }
  }
  // expectedLandingField may itself say "not found", and two such answers would match. The count
  // makes sure that a face was really found on each of the three screens.
  EXPECT_EQ(faces, 3);

  const std::optional<Image> marked = test::readSheet(dir.file("landing.png"));
  const std::optional<Image> unmarked = test::readSheet(dir.file("plain.png"));
  ASSERT_TRUE(marked && unmarked);
  EXPECT_TRUE(test::holdsColour(*marked, kLandingMark));
  // The two sheets show the same screenshots. That the colour is missing here proves that it came
  // from the mark on the other sheet and not from a picture.
  EXPECT_FALSE(test::holdsColour(*unmarked, kLandingMark));
}

}  // namespace
}  // namespace jumpbot::review
