// jumpbot-review run as a program: its usage errors, empty folders, where
// its coefficient comes from and what its captions say about the log.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frame.h"
#include "review.h"
#include "review_log.h"
#include "review_testing.h"
#include "sheet.h"
#include "testing/files.h"

namespace jumpbot::review {
namespace {

using jumpbot::test::TempDir;
using test::Rect;

TEST(ReviewUsageTest, UnknownOptionsBadValuesAndMissingPathsEndWithStatus2) {
  TempDir dir;
  jumpbot::test::writeFile(dir.file("shot.png"), test::foundScreenshot());
  // shot.png exists, so these runs fail for the one bad argument alone. A value has to be a number
  // to its last character (2.04x is refused), and an empty --out= counts as no value.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus", "shot.png"},
      {"-x"},
      {"--coefficient"},
      {"--coefficient", "fast", "shot.png"},
      {"--coefficient=2.04x", "shot.png"},
      {"shot.png", "--out"},
      {"--out=", "shot.png"},
      {"shot.png", "missing.png"},
      {"no-such-folder"},
  };
  // One bad argument ends the run before any work: shot.png beside missing.png gets neither a line
  // nor a sheet, although it could be read.
  for (const std::vector<std::string>& args : cases) {
    const std::string name = args.front() + (args.size() > 1 ? " " + args[1] : "");
    const jumpbot::test::ChildResult result = test::runReview(args, dir.path());
    EXPECT_EQ(result.exitStatus, kUsageError) << name;
    EXPECT_EQ(result.standardOutput, "") << name;
    EXPECT_TRUE(result.standardError.starts_with("jumpbot-review: ")) << name << ": "
                                                                      << result.standardError;
    EXPECT_FALSE(jumpbot::test::isRegularFile(dir.file(kDefaultSheet))) << name;
  }
  const jumpbot::test::ChildResult missing = test::runReview({"shot.png", "missing.png"}, dir.path());
  EXPECT_NE(missing.standardError.find("missing.png"), std::string::npos) << missing.standardError;
}

TEST(ReviewUsageTest, AFolderWithoutScreenshotsSaysSoAndEndsWithStatus1) {
  TempDir dir;
  jumpbot::test::makeDirectory(dir.file("empty"));
  // This folder is not empty, but its log is no screenshot, so it has to be treated just like the
  // empty one.
  jumpbot::test::makeDirectory(dir.file("logs"));
  jumpbot::test::writeFile(dir.file("logs/debug.log"), "2026/12/20 21:40:05 x\n");
  jumpbot::test::writeFile(dir.file("shot.png"), test::foundScreenshot());

  for (const char* folder : {"empty", "logs"}) {
    const jumpbot::test::ChildResult alone = test::runReview({folder}, dir.path());
    EXPECT_EQ(alone.exitStatus, kSomethingFailed) << folder;
    EXPECT_EQ(alone.standardOutput, "") << folder;
    EXPECT_NE(alone.standardError.find(std::string(folder) + ": no screenshots"), std::string::npos)
        << alone.standardError;
    EXPECT_FALSE(jumpbot::test::isRegularFile(dir.file(kDefaultSheet))) << folder;
  }

  // The other paths are still reviewed.
  const jumpbot::test::ChildResult beside = test::runReview({"empty", "shot.png"}, dir.path());
  // One failed path sets the status of the whole run, even though the screenshot beside it gets
  // its line and its sheet.
  EXPECT_EQ(beside.exitStatus, kSomethingFailed);
  const auto lines = test::reviewLines(beside.standardOutput);
  ASSERT_EQ(lines.size(), 1u) << beside.standardOutput;
  EXPECT_EQ(lines[0].first, "shot.png");
  EXPECT_TRUE(lines[0].second.starts_with("from:[")) << lines[0].second;
  EXPECT_TRUE(jumpbot::test::isRegularFile(dir.file(kDefaultSheet)));
}

TEST(ReviewUsageTest, ASheetThatCannotBeWrittenIsReportedWithStatus1) {
  TempDir dir;
  jumpbot::test::writeFile(dir.file("shot.png"), test::foundScreenshot());
  const jumpbot::test::ChildResult result =
      test::runReview({"--out", "no-such-folder/review.png", "shot.png"}, dir.path());
  EXPECT_EQ(result.exitStatus, kSomethingFailed);
  // The missing folder comes to light when the sheet is written, after the screenshot was
  // reviewed, so its line is already on the output.
  EXPECT_EQ(test::reviewLines(result.standardOutput).size(), 1u) << result.standardOutput;
  EXPECT_NE(result.standardError.find("no-such-folder/review.png: "), std::string::npos)
      << result.standardError;
}

TEST(ReviewOutTest, AnOutThatWouldReplaceAScreenshotIsAUsageError) {
  TempDir dir;
  jumpbot::test::makeDirectory(dir.file("debugger"));
  // The folder old serves the case debugger/old/../REVIEW.PNG: POSIX systems resolve the two dots
  // through the real folder, so it has to exist.
  jumpbot::test::makeDirectory(dir.file("debugger/old"));
  // Each name is there for a case below. a-2.png is what the second sheet of --out=a.png would be
  // called, and a.tmp is the temporary of a sheet called a.
  const std::vector<std::string> inputs = {"in1.png", "a-2.png", "a.tmp", "debugger/1799014385.png"};
  for (const std::string& name : inputs) jumpbot::test::writeFile(dir.file(name), test::foundScreenshot());
  const std::string log = "2026/12/20 21:40:05 当前跳跃系数为 2.500000\n";
  jumpbot::test::writeFile(dir.file("debugger/debug.log"), log);
  const std::vector<std::vector<std::string>> cases = {
      {"--out", "in1.png", "in1.png"},                                  // the same file
      {"--out", "./debugger/../in1.png", "in1.png"},                    // by another name
      {"--out", "debugger/1799014385.png", "debugger"},                 // an archived one
      {"--out", "debugger/review.png", "debugger"},                     // among those listed
      {"--out", "debugger/old/../REVIEW.PNG", "debugger"},
      {"--out=a.png", "a-2.png", "in1.png"},                            // the second sheet
      {"--out", "a", "a.tmp"},                                          // the temporary
      {"--out", "debugger/debug.log", "debugger"},                      // the log
  };
  // Nothing may be written before the refusal, so each input and the log are read back after each
  // case. The cases share one folder, and a file damaged by one would spoil those after it.
  for (const std::vector<std::string>& args : cases) {
    const jumpbot::test::ChildResult result = test::runReview(args, dir.path());
    const std::string name = args[0] + " " + args[1];
    EXPECT_EQ(result.exitStatus, kUsageError) << name << ": " << result.standardError;
    EXPECT_EQ(result.standardOutput, "") << name;
    // Other usage errors end with the same status, so the message has to show that --out was the
    // reason.
    EXPECT_TRUE(result.standardError.starts_with("jumpbot-review: --out ")) << result.standardError;
    for (const std::string& input : inputs) {
      EXPECT_EQ(jumpbot::test::readFile(dir.file(input)), test::foundScreenshot()) << name << ": " << input;
    }
    EXPECT_EQ(jumpbot::test::readFile(dir.file("debugger/debug.log")), log) << name;
    // This name does not exist beforehand and would replace nothing, but a sheet called so would
    // be listed as a screenshot by the next review of the folder.
    EXPECT_FALSE(jumpbot::test::isRegularFile(dir.file("debugger/review.png"))) << name;
  }
  // Beside the folder, or not a screenshot's name in it, is fine.
  for (const char* out : {"review.png", "debugger/review.txt"}) {
    // review.txt may lie in the folder because its name does not end as a screenshot's does. The
    // sheet is still a PNG whatever its name says, and so readSheet can decode it.
    const jumpbot::test::ChildResult fine = test::runReview({"--out", out, "debugger"}, dir.path());
    EXPECT_EQ(fine.exitStatus, kEveryScreenshotRead) << out << ": " << fine.standardError;
    EXPECT_TRUE(test::readSheet(dir.file(out)).has_value()) << out;
  }
}

TEST(ReviewOutTest, AnOutThatIsNoFileIsRefusedUntouched) {
  TempDir dir;
  jumpbot::test::writeFile(dir.file("shot.png"), test::foundScreenshot());
  jumpbot::test::makeDirectory(dir.file("folder.png"));
  const jumpbot::test::ChildResult result =
      test::runReview({"--out", "folder.png", "shot.png"}, dir.path());
  // The path is a fault of the file system and not of the command line, hence this status and not
  // kUsageError. It is found before the review starts: the output is empty, unlike for a sheet
  // that fails as it is written.
  EXPECT_EQ(result.exitStatus, kSomethingFailed);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.standardError, "jumpbot-review: folder.png: not a regular file\n");
  EXPECT_TRUE(jumpbot::test::isDirectory(dir.file("folder.png")));
  // The refusal comes before the temporary is made, so none is left behind.
  EXPECT_FALSE(jumpbot::test::isRegularFile(dir.file("folder.png.tmp")));
}

TEST(ReviewOutTest, TheOutputNamesEachSheetAndEveryNameIsEscaped) {
  TempDir dir;
  jumpbot::test::makeDirectory(dir.file("截图 shots"));
  jumpbot::test::writeFile(dir.file("截图 shots/第一.png"), test::foundScreenshot());
  const jumpbot::test::ChildResult result =
      test::runReview({"--out", "截图 shots/汇总.txt", "截图 shots"}, dir.path());
  EXPECT_EQ(result.exitStatus, kEveryScreenshotRead) << result.standardError;
  const auto lines = test::reviewLines(result.standardOutput);
  ASSERT_EQ(lines.size(), 1u) << result.standardOutput;
  EXPECT_EQ(lines[0].first, "截图 shots/第一.png");  // valid UTF-8 stays as it is
  // The sheet goes into the reviewed folder itself, under a name that is not listed as a
  // screenshot, so the count stays at one frame.
  EXPECT_EQ(test::sheetLines(result.standardOutput),
            std::vector<std::string>{"sheet: 截图 shots/汇总.txt (frames 1-1)"});
}

// The messages of a run's lines, without their paths.
std::vector<std::string> messagesOf(const jumpbot::test::ChildResult& result) {
  // Without the paths, runs over different folders that hold the same pictures can be compared
  // directly.
  std::vector<std::string> messages;
  for (const auto& [path, message] : test::reviewLines(result.standardOutput)) {
    messages.push_back(message);
  }
  return messages;
}

TEST(ReviewTest, TheCoefficientIsTheOptionsElseTheLogsLastElse204) {
  TempDir dir;
  // Five screenshots, so that the sheet has a second row of frames.
  for (const char* folder : {"logged", "unlogged"}) {
    jumpbot::test::makeDirectory(dir.file(folder));
    for (int i = 0; i < 5; ++i) {
      jumpbot::test::writeFile(dir.file(std::string(folder) + "/shot" + std::to_string(i) + ".png"),
                               test::foundScreenshot());
    }
  }
  // The first value, 2.5, would win if the search stopped too early. The press line at the end
  // shows that the last coefficient counts even when it is not the last message.
  jumpbot::test::writeFile(dir.file("logged/debug.log"),
                           "2026/12/20 21:40:05 当前跳跃系数为 2.500000\n"
                           "2026/12/20 21:41:05 当前跳跃系数为 3.000000\n"
                           "2026/12/20 21:41:07 from:[1 2] to:[3 4] press:5ms\n");

  const jumpbot::test::ChildResult fromLog = test::runReview({"logged"}, dir.path());
  ASSERT_EQ(fromLog.exitStatus, kEveryScreenshotRead) << fromLog.standardError;
  // The log's last value is 3, so this run over the folder without a log has to give the same
  // presses as the one that read the log.
  const jumpbot::test::ChildResult given =
      test::runReview({"--coefficient", "3", "unlogged"}, dir.path());
  const jumpbot::test::ChildResult fallback = test::runReview({"unlogged"}, dir.path());
  // Written to other.png, so that this run leaves the default sheet alone; the file is looked for
  // at the end.
  const jumpbot::test::ChildResult given204 =
      test::runReview({"--coefficient=2.04", "--out", "other.png", "unlogged"}, dir.path());

  ASSERT_EQ(messagesOf(fromLog).size(), 5u) << fromLog.standardOutput;
  EXPECT_EQ(messagesOf(fromLog), messagesOf(given));
  EXPECT_EQ(messagesOf(fallback), messagesOf(given204));
  // Without this check the equalities above would also hold for a review that ignored the
  // coefficient.
  EXPECT_NE(messagesOf(fromLog), messagesOf(fallback));
  // The option wins over the log.
  EXPECT_EQ(messagesOf(test::runReview({"--coefficient", "2.04", "logged"}, dir.path())),
            messagesOf(fallback));

  // In name order, each path as the folder and the name.
  const auto lines = test::reviewLines(fromLog.standardOutput);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].first, "logged/shot" + std::to_string(i) + ".png");
  }
  // Several runs above wrote the default sheet, each replacing the one before. This is the sheet
  // of the last of them, the folder logged with coefficient 2.04.
  const std::optional<Image> sheet = test::readSheet(dir.file(kDefaultSheet));
  ASSERT_TRUE(sheet.has_value());
  // A gap stands before the first column and after each one, so n columns take n + 1 gaps. The
  // first row is full, so the sheet has its whole width.
  EXPECT_EQ(sheet->width, kSheetGap + kSheetColumns * (kFrameWidth + kSheetGap));
  EXPECT_EQ(test::sheetFrames(*sheet).size(), 5u);
  EXPECT_TRUE(jumpbot::test::isRegularFile(dir.file("other.png")));
  // The temporary must be gone once the sheet has its final name.
  EXPECT_FALSE(jumpbot::test::isRegularFile(dir.file(std::string(kDefaultSheet) + ".tmp")));
}

TEST(ReviewTest, AnArchivedScreenshotsCaptionSaysWhetherTheLogAgrees) {
  TempDir dir;
  jumpbot::test::makeDirectory(dir.file("debugger"));
  // The names are times in seconds, five apart, and sort in this order. So index 0 is the agreeing
  // screenshot, 1 the differing and 2 the crashed one, both in lines and in frames.
  constexpr std::int64_t kAgreeing = 1797800000;
  constexpr std::int64_t kDiffering = 1797800005;
  constexpr std::int64_t kCrashed = 1797800010;
  for (const std::int64_t t : {kAgreeing, kDiffering}) {
    jumpbot::test::writeFile(dir.file("debugger/" + std::to_string(t) + ".png"), test::foundScreenshot());
  }
  jumpbot::test::writeFile(dir.file("debugger/" + std::to_string(kCrashed) + ".png"), "no PNG");

  // What the rerun says of each, without a log.
  const jumpbot::test::ChildResult rerun =
      test::runReview({"--coefficient", "2.04", "debugger"}, dir.path());
  // The first two screenshots are the same picture, so lines[0] and lines[1] are the same text.
  // The differing case comes from the log alone, which names other points.
  const std::vector<std::string> lines = messagesOf(rerun);
  ASSERT_EQ(lines.size(), 3u) << rerun.standardOutput;
  EXPECT_EQ(rerun.exitStatus, kSomethingFailed);

  // Each cycle logs its line a few seconds before the next one archives its
  // screenshot; the not-a-PNG ended in a crash report with a trace, after
  // which the next run logged its coefficient.
  const auto at = [](std::int64_t t) { return archiveTimeText(t) + " "; };
  // A screenshot goes with the last cycle message before its time. Counted from kAgreeing: the
  // picture at 0 goes with lines[0] at -2, the one at 5 with the foreign press line at 3, and the
  // one at 10 with the crash report at 6. The coefficient at 9 is nearer to the last one but is no
  // cycle's message and has to be passed over; the line at 11 comes too late for it.
  jumpbot::test::writeFile(
      dir.file("debugger/debug.log"),
      at(kAgreeing - 3) + "当前跳跃系数为 2.040000\n" + at(kAgreeing - 2) + lines[0] + "\n" +
          at(kDiffering - 2) + "from:[1 2] to:[3 4] press:5ms\n" + at(kCrashed - 4) + lines[2] +
          ": jumpbot::decodePng (decode.cc:10)\n  at jumpbot::prepareScreenshot (prepare.cc:20)\n" +
          at(kCrashed - 1) + "当前跳跃系数为 2.040000\n" + at(kCrashed + 1) + lines[1] + "\n");
  const jumpbot::test::ChildResult logged = test::runReview({"debugger"}, dir.path());
  // The coefficient now comes from the log, which says 2.04 as the option did before, so the lines
  // stay the same. What the log says of a screenshot changes its caption, not its line.
  EXPECT_EQ(messagesOf(logged), lines);

  const std::optional<Image> sheet = test::readSheet(dir.file(kDefaultSheet));
  ASSERT_TRUE(sheet.has_value());
  const std::vector<test::SheetFrame> frames = test::sheetFrames(*sheet);
  ASSERT_EQ(frames.size(), 3u);
  // Looks within one frame's caption alone, so the colours of the other captions on the sheet
  // cannot mix in.
  const auto shows = [&](const test::SheetFrame& f, Rgb8 colour) {
    return test::holdsColour(*sheet, colour, f.left, f.captionTop, f.left + kFrameWidth,
                             f.captionBottom);
  };
  EXPECT_TRUE(shows(frames[0], kCaptionAgrees));
  EXPECT_FALSE(shows(frames[0], kCaptionDiffers));
  EXPECT_TRUE(shows(frames[1], kCaptionDiffers));
  EXPECT_FALSE(shows(frames[1], kCaptionAgrees));
  // The log's entry goes on with a trace that the rerun does not print, and still counts as
  // agreeing. The fault keeps its own colour beside that.
  EXPECT_TRUE(shows(frames[2], kCaptionAgrees));
  EXPECT_TRUE(shows(frames[2], kCaptionFault));
}

TEST(WrapTextTest, BreaksAtBlanksAndCutsWhatHasNone) {
  // The first two parts take 14 + 1 + 12 = 27 characters, which fits in 29. With a blank and the
  // 11 of press:621ms it would be 39, so the break falls before press. The blank at the break is
  // dropped.
  EXPECT_EQ(wrapText("from:[229 954] to:[492 800] press:621ms", 29),
            (std::vector<std::string>{"from:[229 954] to:[492 800]", "press:621ms"}));
  EXPECT_EQ(wrapText("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
  // A character outside ASCII becomes one question mark, not one for each of its bytes: the two
  // Chinese characters are six bytes in UTF-8 and give two marks.
  EXPECT_EQ(wrapText("open 截图.png: gone", 40), (std::vector<std::string>{"open ??.png: gone"}));
  // An empty text gives no lines at all, not one empty line.
  EXPECT_TRUE(wrapText("").empty());
}

}  // namespace
}  // namespace jumpbot::review
