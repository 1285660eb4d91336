// The review's sheets: their names, and frames spread over as many sheets
// as keep each within a pixel limit.

#include "sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame.h"
#include "review_testing.h"
#include "testing/files.h"

namespace jumpbot::review {
namespace {

using jumpbot::test::TempDir;

TEST(SheetPathTest, TheNumberGoesBeforeTheFileNamesExtension) {
  EXPECT_EQ(sheetPath("review.png", 1), "review.png");
  EXPECT_EQ(sheetPath("review.png", 2), "review-2.png");
  EXPECT_EQ(sheetPath("out/X.png", 13), "out/X-13.png");
  // The last dot is in the folder's name, at index 2 and before the file name's start at 7, so the
  // suffix is appended instead of splitting the folder.
  EXPECT_EQ(sheetPath("my.dir/sheet", 2), "my.dir/sheet-2");
  EXPECT_EQ(sheetPath("my.dir\\sheet", 3), "my.dir\\sheet-3");
  // A dot that begins the file name does not start an extension: dot and name start are both 0, so
  // the number goes at the end.
  EXPECT_EQ(sheetPath(".hidden", 2), ".hidden-2");
  EXPECT_EQ(sheetPath("a.b.PNG", 2), "a.b-2.PNG");
}

// Frame i's colour, one of its own.
Rgb8 colourOf(int i) { return {static_cast<std::uint8_t>(10 * i), 100, static_cast<std::uint8_t>(200 - i)}; }

// The frame height and limit of these tests: two rows of frames a sheet.
constexpr std::int64_t kFrameHeight = 100;
constexpr std::int64_t kFullWidth = 2 * kSheetGap + 4 * kFrameWidth + 3 * kSheetGap;  // 1480
constexpr std::int64_t kTwoRows = 3 * kSheetGap + 2 * kFrameHeight;
// 1480 * 224 = 331520 pixels. The limit is inclusive, so a second row of frames just fits, while a
// third would need 332 rows and starts a new sheet.
constexpr std::int64_t kLimit = kFullWidth * kTwoRows;

// The 19 frames come as rows of 4, 4, 4, 4 and 3, two rows a sheet, which gives sheets of 8, 8 and
// 3 frames.
TEST(ContactSheetTest, FramesBeyondThePixelLimitGoToNumberedSheets) {
  TempDir dir;
  const std::string out = dir.file("review.png");
  constexpr int kFrames = 19;
  ContactSheet sheet(out, kFrames, kLimit);
  for (int i = 0; i < kFrames; ++i) sheet.add(Picture(kFrameWidth, kFrameHeight, colourOf(i)));
  ASSERT_TRUE(sheet.finish().ok());

  const std::vector<WrittenSheet>& written = sheet.written();
  ASSERT_EQ(written.size(), 3u);
  const std::int64_t firsts[] = {1, 9, 17};
  const std::int64_t lasts[] = {8, 16, 19};
  for (std::size_t s = 0; s < written.size(); ++s) {
    const WrittenSheet& w = written[s];
    EXPECT_EQ(w.path, sheetPath(out, static_cast<std::int64_t>(s) + 1));
    EXPECT_EQ(w.firstFrame, firsts[s]);
    EXPECT_EQ(w.lastFrame, lasts[s]);
    EXPECT_FALSE(jumpbot::test::isRegularFile(w.path + ".tmp"));
    const std::optional<Image> png = test::readSheet(w.path);
    ASSERT_TRUE(png.has_value()) << w.path;
    EXPECT_LE(png->width * png->height, kLimit) << w.path;
    const std::int64_t count = w.lastFrame - w.firstFrame + 1;
    // A sheet's width is set on opening, from the frames still to come, not from those it ends up
    // holding. The last sheet has 3 left, so it is 16 + 3 * 360 + 2 * 8 = 1112 wide.
    const std::int64_t columns = std::min<std::int64_t>(kFrames - w.firstFrame + 1, 4);
    EXPECT_EQ(png->width, 2 * kSheetGap + columns * kFrameWidth + (columns - 1) * kSheetGap);
    const std::int64_t rows = (count + 3) / 4;
    EXPECT_EQ(png->height, kSheetGap + rows * (kFrameHeight + kSheetGap)) << w.path;
    // Each frame where it belongs, in order.
    for (std::int64_t j = 0; j < count; ++j) {
      const std::int64_t x = kSheetGap + (j % 4) * (kFrameWidth + kSheetGap) + kFrameWidth / 2;
      const std::int64_t y = kSheetGap + (j / 4) * (kFrameHeight + kSheetGap) + kFrameHeight / 2;
      // Frames count from 1 but colours from 0: the second sheet's first frame is number 9, with
      // colour 8.
      EXPECT_EQ(test::colourAt(*png, x, y), colourOf(static_cast<int>(w.firstFrame + j - 1)))
          << w.path << " frame " << j;
    }
  }
  EXPECT_FALSE(jumpbot::test::isRegularFile(sheetPath(out, 4)));
}

TEST(ContactSheetTest, ARowTooTallForItsSheetPutsAFrameOnEachSheet) {
  TempDir dir;
  const std::string out = dir.file("tall.png");
  // Four abreast need 1480 * 316 = 467680 pixels, over the limit of 331520; one alone needs 376 *
  // 316 = 118816.
  constexpr std::int64_t kTall = 300;  // 4 abreast exceed the limit, 1 does not
  ContactSheet sheet(out, 5, kLimit);
  // With four frames placed, one remains, so the fifth is a full row by itself and opens its own
  // sheet.
  for (int i = 0; i < 5; ++i) sheet.add(Picture(kFrameWidth, i < 4 ? kTall : 10, colourOf(i)));
  ASSERT_TRUE(sheet.finish().ok());
  ASSERT_EQ(sheet.written().size(), 5u);
  for (std::size_t s = 0; s < 5; ++s) {
    EXPECT_EQ(sheet.written()[s].firstFrame, static_cast<std::int64_t>(s) + 1);
    const std::optional<Image> png = test::readSheet(sheet.written()[s].path);
    ASSERT_TRUE(png.has_value());
    EXPECT_LE(png->width * png->height, kLimit);
    // Sampled just inside the top left corner, because the last frame is only 10 rows high and a
    // point at half of kTall would miss it.
    EXPECT_EQ(test::colourAt(*png, kSheetGap + 1, kSheetGap + 1), colourOf(static_cast<int>(s)));
  }
}

TEST(ContactSheetTest, ASheetThatCannotBePutInPlaceEndsTheSeries) {
  TempDir dir;
  const std::string out = dir.file("review.png");
  jumpbot::test::makeDirectory(dir.file("review-2.png"));  // no file: never replaced
  ContactSheet sheet(out, 19, kLimit);
  for (int i = 0; i < 19; ++i) sheet.add(Picture(kFrameWidth, kFrameHeight, colourOf(i)));
  const platform::Status status = sheet.finish();
  EXPECT_FALSE(status.ok());
  // The folder is noticed when the third row of frames opens sheet 2, before its temporary is
  // created; the status then makes later rows return early.
  EXPECT_NE(status.error().find("review-2.png: not a regular file"), std::string::npos)
      << status.error();
  // Sheet 1 was closed and renamed before sheet 2 was tried, so it stays listed and readable.
  ASSERT_EQ(sheet.written().size(), 1u);
  EXPECT_TRUE(test::readSheet(out).has_value());
  EXPECT_TRUE(jumpbot::test::isDirectory(dir.file("review-2.png")));
  EXPECT_FALSE(jumpbot::test::isRegularFile(dir.file("review-2.png.tmp")));
  EXPECT_FALSE(jumpbot::test::isRegularFile(dir.file("review-3.png")));
}

}  // namespace
}  // namespace jumpbot::review
