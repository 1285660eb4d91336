// Tests of the locators: the grown top band, scans and selections, the mask path against the plain.
#include "locate/locate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "locate/pixel.h"
#include "locate/scan.h"
#include "locate/texts.h"
#include "base/log.h"
#include "platform/fs.h"
#include "testing/files.h"
#include "testing/log.h"

namespace jumpbot {
namespace {

// Checks the scans and selections on two kinds of image. Hand-painted ones put stretches of known
// length and colour on a flat background, so the expected centres, rows and end columns can be
// worked out at the limits of the rules. Pseudo-random ones from toleranceImage have no
// hand-worked answer; there the fastest scan path is compared with the plain one, and locateJump
// with plainLocation, which repeats its steps over the plain scans. Where logging matters, a
// ScopedLogFile is opened before the calls and must stay empty.
constexpr std::int64_t kWidth = 720;
constexpr Rgb kPiece{54, 52, 92};
constexpr Rgb kBackground{200, 200, 200};
// At least 40 from the background on each channel, and 66 and 108 from the piece on red and green,
// so this colour forms landing runs but no piece runs.
constexpr Rgb kObject{120, 160, 80};

// Sets the pixel at (x, y) to `rgb` (fully opaque); grey models take R.
void setPixel(Image& image, std::int64_t x, std::int64_t y, const Rgb& rgb) {
  // Callers keep x and y inside the image: x equal to the width would address the first pixel of
  // the next row. A grey model has one sample, so k stops at 0 and the sample takes red; a fourth
  // sample is alpha, at its full value.
  const int n = image.samplesPerPixel();
  const std::size_t i = static_cast<std::size_t>((y * image.width + x) * n);
  for (int k = 0; k < n; ++k) {
    if (image.isSixteenBit()) {
      image.words[i + k] = static_cast<std::uint16_t>(k < 3 ? rgb[k] : 65535);
    } else {
      image.bytes[i + k] = static_cast<std::uint8_t>(k < 3 ? rgb[k] : 255);
    }
  }
}

// A `width` x `height` image in `model` filled with `fill`.
Image makeImage(std::int64_t height, const Rgb& fill = kBackground,
                PixelModel model = PixelModel::kRGBA8Premultiplied,
                std::int64_t width = kWidth) {
  Image image;
  image.model = model;
  image.width = width;
  image.height = height;
  // A width or height of 0 gives no samples and the loops below do not run; the tests of empty
  // images rely on this. One buffer is sized, the one that setPixel writes for the model.
  const auto samples = static_cast<std::size_t>(width * height * image.samplesPerPixel());
  if (image.isSixteenBit()) {
    image.words.resize(samples);
  } else {
    image.bytes.resize(samples);
  }
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) setPixel(image, x, y, fill);
  }
  return image;
}

// A horizontal stretch of `length` pixels of `colour` starting at (x, y).
struct Paint {
  // The row comes first, then the column: {300, 100, 40, kPiece} colours columns 100 to 139 of row
  // 300, so the pixel that closes the run is column 140.
  std::int64_t y;
  std::int64_t x;
  std::int64_t length;
  Rgb colour;
};

void paint(Image& image, const std::vector<Paint>& paints) {
  // Later stretches cover earlier ones, which is how the tests split a run: 71 pixels from column
  // 100, then one background pixel at 135, leave 35 on either side.
  for (const Paint& p : paints) {
    for (std::int64_t x = p.x; x < p.x + p.length; ++x) setPixel(image, x, p.y, p.colour);
  }
}

// With the default 400 rows the band ends at row 200, so rows 201 to 399 are scanned.
Image paintedImage(const std::vector<Paint>& paints, std::int64_t height = 400) {
  Image image = makeImage(height);
  paint(image, paints);
  return image;
}

using test::ScopedLogFile;

std::string describe(const std::vector<PieceRun>& runs) {
  std::string s;
  for (const PieceRun& r : runs) {
    s += "(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
         std::to_string(r.length) + ")";
  }
  return s;
}

std::string describe(const std::vector<LandingRun>& runs) {
  std::string s;
  for (const LandingRun& r : runs) {
    s += "(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
         std::to_string(r.length) + "," + std::to_string(r.endX) + ")";
  }
  return s;
}

TEST(RowLimitTest, GrowsByHalfTheHeightBeyond1280Rows) {
  struct Case {
    std::int64_t height;
    std::int64_t limit;
  };
  // The half is rounded down: 1281 rows give 200 + 1 / 2 = 200, 1282 give 201, and 3000 give 200 +
  // 1720 / 2 = 1060.
  const std::vector<Case> cases = {{960, 200},  {1280, 200}, {1281, 200}, {1282, 201},
                                   {1440, 280}, {1560, 340}, {1600, 360}, {3000, 1060}};
  for (const Case& c : cases) EXPECT_EQ(rowLimit(c.height), c.limit) << c.height;
}

// An 18:9 screen reduced to 720 x 1440: the game's layout sits 80 rows
// lower than on a 16:9 screen, its score in rows 218 to 271.
constexpr std::int64_t kTallHeight = 1440;

// Runs like those of a two-digit score: 40 pixels per digit, 10 apart,
// the first at column 83, in every row from 218 to 271.
std::vector<Paint> scoreBlock(const Rgb& colour) {
  std::vector<Paint> paints;
  // The background columns after each digit close its run. With 40 pixels, starting right of
  // column 10, these runs pass the length and margin rules of both locators, so the row limit of
  // 280 is what keeps the score out.
  for (std::int64_t y = 218; y <= 271; ++y) {
    paints.push_back({y, 83, 40, colour});
    paints.push_back({y, 133, 40, colour});
  }
  return paints;
}

TEST(TallScreenTest, PieceRunsCountOnlyBelowTheGrownBand) {
  EXPECT_EQ(scanPieceRuns(paintedImage({{280, 100, 40, kPiece}, {281, 300, 40, kPiece}},
                                       kTallHeight)),
            (std::vector<PieceRun>{{320, 281, 40}}));
  // Longer piece-coloured runs inside the band do not outweigh the piece.
  std::vector<Paint> paints = scoreBlock(kPiece);
  // Shorter than the 40 pixels of a digit, so a digit in a counted row would win. The run closes
  // at column 435 and its centre is 435 - 35 / 2 = 418.
  paints.push_back({800, 400, 35, kPiece});
  EXPECT_EQ(findJumpCube(paintedImage(paints, kTallHeight)),
            (std::optional<Point>{Point{418, 800}}));
}

TEST(TallScreenTest, LandingRunsCountOnlyBelowTheGrownBand) {
  EXPECT_EQ(scanLandingRuns(paintedImage({{280, 100, 40, kObject}, {281, 300, 40, kObject}},
                                         kTallHeight),
                            {600, 900}),
            (std::vector<LandingRun>{{320, 281, 40, 340}}));
  // The score lies above every platform, so a band that ended at row 200
  // would choose it; the next platform's top is chosen instead.
  std::vector<Paint> paints = scoreBlock({75, 75, 75});
  // Were the score counted, its digit closing at column 173 in row 218 would come first, and a run
  // 282 rows lower could not replace it. These 20 rows close at the same column, 500, so the
  // topmost stays chosen.
  for (std::int64_t y = 500; y < 520; ++y) paints.push_back({y, 400, 100, kObject});
  paints.push_back({800, 100, 40, kPiece});
  EXPECT_EQ(findTarget(paintedImage(paints, kTallHeight), {120, 800}),
            (std::optional<Point>{Point{450, 500}}));
}

TEST(ScanPieceRunsTest, RecordsQualifyingRunsInScanOrder) {
  struct Case {
    std::string name;
    std::vector<Paint> paints;
    std::vector<PieceRun> expected;
  };
  // Each channel is 19 from the piece colour, below it here and above it in the next one: the
  // largest whole difference that tolerance 20 accepts.
  const Rgb low{35, 33, 73};
  const Rgb high{73, 71, 111};
  // A centre is the closing column minus half the length, rounded down: 31 pixels from column 100
  // close at 131 and give 131 - 15 = 116, and 32 close at 132 and give 132 - 16 = 116. A run from
  // column 600 needs a closing pixel too: 119 pixels leave column 719 for it, 120 leave none.
  const std::vector<Case> cases = {
      {"31 pixels: centre right of the middle", {{300, 100, 31, kPiece}}, {{116, 300, 31}}},
      {"32 pixels: right-hand middle column", {{300, 100, 32, kPiece}}, {{116, 300, 32}}},
      {"30 pixels are too few", {{300, 100, 30, kPiece}}, {}},
      {"row 200 is ignored, row 201 counts",
       {{200, 100, 40, kPiece}, {201, 100, 40, kPiece}},
       {{120, 201, 40}}},
      {"start at column 10 is ignored however long", {{300, 10, 300, kPiece}}, {}},
      {"start at column 0 is ignored", {{300, 0, 100, kPiece}}, {}},
      {"start at column 11 counts", {{300, 11, 31, kPiece}}, {{27, 300, 31}}},
      {"run open at the row end is dropped", {{300, 600, 120, kPiece}}, {}},
      {"run closed by the last column counts", {{300, 600, 119, kPiece}}, {{660, 300, 119}}},
      {"one pixel splits a run into two judged apart",
       {{300, 100, 71, kPiece}, {300, 135, 1, kBackground}},
       {{118, 300, 35}, {154, 300, 35}}},
      {"a split leaving 30 and 40 keeps only the 40",
       {{300, 100, 71, kPiece}, {300, 130, 1, kBackground}},
       {{151, 300, 40}}},
      {"colours 19 off on every channel still match",
       {{300, 100, 16, low}, {300, 116, 15, high}},
       {{116, 300, 31}}},
      {"colour exactly 20 off does not match",
       {{300, 100, 40, {34, 52, 92}}, {310, 100, 40, {54, 72, 92}}, {320, 100, 40, {74, 52, 92}}},
       {}},
      {"rows top to bottom, left to right within a row",
       {{350, 400, 40, kPiece}, {300, 300, 40, kPiece}, {300, 100, 31, kPiece}},
       {{116, 300, 31}, {320, 300, 40}, {420, 350, 40}}},
  };
  for (const Case& c : cases) {
    const std::vector<PieceRun> runs = scanPieceRuns(paintedImage(c.paints));
    EXPECT_EQ(runs, c.expected) << c.name << ": got " << describe(runs);
  }
}

TEST(ScanPieceRunsTest, ReadsPixelsInTheImageModel) {
  // 16-bit channels are not scaled down: the piece colour scaled to 16 bits
  // is far from the reference, while the same numbers stored as 16-bit
  // values match it.
  Image scaled = makeImage(400, kBackground, PixelModel::kRGBA16Premultiplied);
  // Multiplying by 257 carries 8-bit values over to 16 bits, 255 to 65535; red 54 becomes 13878,
  // far beyond the tolerance of 20.
  paint(scaled, {{300, 100, 40, {54 * 257, 52 * 257, 92 * 257}}});
  EXPECT_TRUE(scanPieceRuns(scaled).empty());

  Image unscaled = makeImage(400, kBackground, PixelModel::kRGBA16);
  paint(unscaled, {{300, 100, 40, kPiece}});
  EXPECT_EQ(scanPieceRuns(unscaled), (std::vector<PieceRun>{{120, 300, 40}}));

  Image straight = makeImage(400, kBackground, PixelModel::kRGBA8);
  paint(straight, {{300, 100, 40, kPiece}});
  EXPECT_EQ(scanPieceRuns(straight), (std::vector<PieceRun>{{120, 300, 40}}));
}

TEST(SelectPieceRunTest, LongestRunFirstFoundWinsTies) {
  struct Case {
    std::string name;
    std::vector<PieceRun> points;
    PieceRun expected;
  };
  // A run replaces the best when it is strictly longer, so the first of equals stays. An empty
  // list gives the zero run, whose x of 0 findJumpCube takes as no piece.
  const std::vector<Case> cases = {
      {"no runs", {}, {0, 0, 0}},
      {"one run", {{116, 300, 31}}, {116, 300, 31}},
      {"tie in rows 300 and 310: upper", {{116, 300, 40}, {216, 310, 40}}, {116, 300, 40}},
      {"tie in one row: left", {{116, 300, 40}, {316, 300, 40}}, {116, 300, 40}},
      {"a later longer run wins", {{116, 300, 40}, {50, 310, 31}, {316, 320, 41}},
       {316, 320, 41}},
      {"a later shorter run does not", {{116, 300, 41}, {316, 320, 40}}, {116, 300, 41}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selectPieceRun(c.points), c.expected) << c.name;
  }
}

TEST(FindJumpCubeTest, GivesCentreAndRowOfLongestRun) {
  const Image image = paintedImage({{300, 100, 40, kPiece},
                                    {310, 400, 40, kPiece},
                                    {250, 500, 35, kPiece},
                                    {150, 100, 200, kPiece}});
  EXPECT_EQ(findJumpCube(image), (std::optional<Point>{Point{120, 300}}));
}

TEST(FindJumpCubeTest, NothingWhenNoRunQualifiesAndLocatingNamesThePiece) {
  struct Case {
    std::string name;
    Image image;
  };
  Image grey = makeImage(400, {54, 0, 0}, PixelModel::kGray8);
  std::vector<Case> cases;
  cases.push_back({"plain background", makeImage(400)});
  cases.push_back({"all black", makeImage(400, {0, 0, 0})});
  cases.push_back({"no rows", makeImage(0)});
  cases.push_back({"piece only in the top rows", paintedImage({{200, 100, 100, kPiece}})});
  cases.push_back({"grey image reads black everywhere", grey});
  for (const Case& c : cases) {
    // Opened anew for each case, before both calls, so the check of its content covers
    // findJumpCube and locateJump alike.
    ScopedLogFile log;
    EXPECT_EQ(findJumpCube(c.image), std::nullopt) << c.name;
    const JumpLocation located = locateJump(c.image);
    EXPECT_EQ(located.points, std::nullopt) << c.name;
    EXPECT_EQ(located.notFound, kNoJumpCubeText) << c.name;
    // The caller logs the text: locating itself writes nothing.
    EXPECT_EQ(log.content(), "") << c.name;
  }
}

TEST(FindJumpCubeTest, FoundPieceLogsNothing) {
  ScopedLogFile log;
  EXPECT_EQ(findJumpCube(paintedImage({{300, 100, 31, kPiece}})),
            (std::optional<Point>{Point{116, 300}}));
  EXPECT_EQ(log.content(), "");
}

TEST(ScanLandingRunsTest, RecordsRunsThatDifferFromTheRowSample) {
  struct Case {
    std::string name;
    std::int64_t jx;
    std::vector<Paint> paints;
    std::vector<LandingRun> expected;
  };
  // The band limits use one run, columns 100 to 135, closed at 136 with its centre at 118. For a
  // piece at 138 the centre is 20 away and belongs to the piece; for one at 139 it is 21 away and
  // counts. The case with objects at both ends has the object's colour at column 710, so the
  // stretch from 50 to 599 is the run: 550 pixels, closed at 600, centre 600 - 275 = 325.
  const std::vector<Case> cases = {
      {"36 pixels count", 500, {{300, 100, 36, kObject}}, {{118, 300, 36, 136}}},
      {"37 pixels: centre right of the middle", 500, {{300, 100, 37, kObject}},
       {{119, 300, 37, 137}}},
      {"35 pixels are too few", 500, {{300, 100, 35, kObject}}, {}},
      {"row 200 is ignored, row 201 counts", 500,
       {{200, 100, 40, kObject}, {201, 100, 40, kObject}},
       {{120, 201, 40, 140}}},
      {"start at column 10 is ignored", 500, {{300, 10, 100, kObject}}, {}},
      {"start at column 11 counts", 500, {{300, 11, 36, kObject}}, {{29, 300, 36, 47}}},
      {"centre at jx - 20 is the piece", 138, {{300, 100, 36, kObject}}, {}},
      {"centre at jx + 20 is the piece", 98, {{300, 100, 36, kObject}}, {}},
      {"centre at jx - 21 counts", 139, {{300, 100, 36, kObject}}, {{118, 300, 36, 136}}},
      {"centre at jx + 21 counts", 97, {{300, 100, 36, kObject}}, {{118, 300, 36, 136}}},
      {"a wide run over the piece centred away from it counts", 150,
       {{300, 100, 200, kObject}},
       {{200, 300, 200, 300}}},
      {"any colour other than the background extends a run", 500,
       {{300, 100, 20, kObject}, {300, 120, 20, kPiece}},
       {{120, 300, 40, 140}}},
      {"9 off the background is background", 500, {{300, 100, 40, {209, 191, 209}}}, {}},
      {"10 off the background is not", 500, {{300, 100, 40, {200, 210, 200}}},
       {{120, 300, 40, 140}}},
      // Column 710 is the row's background even when the columns right of
      // it are not; the run open over those 9 columns is dropped.
      {"the sample column closes a run", 500,
       {{300, 650, 60, kObject}, {300, 711, 9, kObject}},
       {{680, 300, 60, 710}}},
      // With the sample on an object, the object's colour is the row's
      // background and the real background forms the run.
      {"the sample pixel defines the background", 100,
       {{300, 0, 50, kObject}, {300, 600, 111, kObject}},
       {{325, 300, 550, 600}}},
      {"rows top to bottom, left to right within a row", 700,
       {{350, 400, 40, kObject}, {300, 300, 40, kObject}, {300, 100, 36, kObject}},
       {{118, 300, 36, 136}, {320, 300, 40, 340}, {420, 350, 40, 440}}},
  };
  for (const Case& c : cases) {
    // The piece's row, 900, lies outside the 400-row images; the scan looks at its column alone.
    const std::vector<LandingRun> runs = scanLandingRuns(paintedImage(c.paints), {c.jx, 900});
    EXPECT_EQ(runs, c.expected) << c.name << ": got " << describe(runs);
  }
}

TEST(ScanLandingRunsTest, SamplesTheBackgroundAnewInEveryRow) {
  Image image = makeImage(400);
  // In row 301 the sample is 100, so the 40 pixels of 200 are the run. Against a 200 kept from the
  // row above, the grey stretches would differ instead, but one starts at column 0 and the other
  // is open at the row's end, so the list would be empty.
  paint(image, {{301, 0, kWidth, {100, 100, 100}}, {301, 100, 40, kBackground}});
  EXPECT_EQ(scanLandingRuns(image, {500, 900}),
            (std::vector<LandingRun>{{120, 301, 40, 140}}));
}

TEST(ScanLandingRunsTest, ImagesTooSmallToSampleHaveNoRuns) {
  EXPECT_TRUE(scanLandingRuns(makeImage(0), {500, 900}).empty());
  // A width of 9 has no column at width - 10; at a width of 10 the sample would be column 0.
  EXPECT_TRUE(scanLandingRuns(makeImage(400, kObject, PixelModel::kRGBA8Premultiplied, 9),
                              {500, 900})
                  .empty());
  EXPECT_TRUE(scanLandingRuns(makeImage(400, kObject, PixelModel::kRGBA8Premultiplied, 0),
                              {500, 900})
                  .empty());
}

TEST(SelectLandingRunTest, MovesToRunsEndingFurtherRightWithinFiveRows) {
  struct Case {
    std::string name;
    std::vector<LandingRun> possible;
    std::int64_t expectedX;  // identifies the chosen run
  };
  // The x values here are labels: the selection reads the end column and the row. In the worked
  // example the choice moves from row 300 to 304 and then 308, four rows each time, while row 320
  // is 12 below. In the last case the middle run ends further left and is passed over, so row 306
  // is measured from 300 and its 6 rows are too many.
  const std::vector<Case> cases = {
      {"one candidate", {{1, 300, 40, 400}}, 1},
      {"same row: the right-hand one", {{1, 300, 40, 200}, {2, 300, 40, 400}}, 2},
      {"equal end x does not replace", {{1, 300, 40, 400}, {2, 302, 40, 400}}, 1},
      {"smaller end x does not replace", {{1, 300, 40, 400}, {2, 301, 40, 300}}, 1},
      {"6 rows below does not replace", {{1, 300, 40, 400}, {2, 306, 40, 500}}, 1},
      {"5 rows below replaces", {{1, 300, 40, 400}, {2, 305, 40, 500}}, 2},
      {"worked example ends in row 308",
       {{1, 300, 40, 400}, {2, 304, 40, 410}, {3, 308, 40, 420}, {4, 320, 40, 500}}, 3},
      {"each step is measured from the current choice",
       {{1, 300, 40, 400}, {2, 304, 40, 410}, {3, 309, 40, 420}}, 3},
      {"a skipped candidate does not move the window",
       {{1, 300, 40, 400}, {2, 303, 40, 300}, {3, 306, 40, 500}}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selectLandingRun(c.possible).x, c.expectedX) << c.name;
  }
}

TEST(FindTargetTest, WorkedExampleInAnImage) {
  // Runs of 40 pixels ending at 400, 410, 420 and 500 in rows 300, 304, 308
  // and 320.
  const Image image = paintedImage({{300, 360, 40, kObject},
                                    {304, 370, 40, kObject},
                                    {308, 380, 40, kObject},
                                    {320, 460, 40, kObject}});
  EXPECT_EQ(findTarget(image, {100, 900}), (std::optional<Point>{Point{400, 308}}));
}

TEST(FindTargetTest, PieceIsNeverItsOwnLandingPoint) {
  // The piece stands lower on the screen than the platform it jumps to.
  const Image image = paintedImage({{400, 400, 100, kObject},
                                    {500, 100, 40, kPiece},
                                    {501, 100, 40, kPiece}},
                                   600);
  const std::optional<Point> jumpCube = findJumpCube(image);
  ASSERT_EQ(jumpCube, (std::optional<Point>{Point{120, 500}}));
  // The piece's own runs are centred at 120, the column passed in, so they fall in its band and
  // the platform's run is the one candidate.
  EXPECT_EQ(findTarget(image, *jumpCube), (std::optional<Point>{Point{450, 400}}));
}

TEST(FindTargetTest, NothingWhenNoRunQualifiesAndLocatingNamesTheLandingPoint) {
  struct Case {
    std::string name;
    Image image;
  };
  std::vector<Case> cases;
  cases.push_back({"plain background", makeImage(400)});
  cases.push_back({"no rows", makeImage(0)});
  // The run differs from the background and is long enough for a landing run; its centre, 120,
  // within the band around the piece is what rules it out.
  cases.push_back({"only the piece", paintedImage({{300, 100, 40, kPiece}})});
  cases.push_back({"objects only in the top rows", paintedImage({{150, 300, 200, kObject}})});
  for (const Case& c : cases) {
    ScopedLogFile log;
    EXPECT_EQ(findTarget(c.image, {120, 300}), std::nullopt) << c.name;
    EXPECT_EQ(log.content(), "") << c.name;
  }
  // With the piece found, the missing landing point is the one named.
  for (const Image& image : {paintedImage({{300, 100, 40, kPiece}}),
                             paintedImage({{300, 100, 40, kPiece}, {150, 300, 200, kObject}})}) {
    ScopedLogFile log;
    const JumpLocation located = locateJump(image);
    EXPECT_EQ(located.points, std::nullopt);
    EXPECT_EQ(located.notFound, kNoTargetText);
    EXPECT_EQ(log.content(), "");
  }
}

TEST(LocateJumpTest, GivesThePieceAndTheLandingPointItJumpsTo) {
  const Image image = paintedImage({{400, 400, 100, kObject},
                                    {500, 100, 40, kPiece},
                                    {501, 100, 40, kPiece}},
                                   600);
  ScopedLogFile log;
  const JumpLocation located = locateJump(image);
  ASSERT_TRUE(located.points.has_value());
  EXPECT_EQ(located.points->jumpCube, (Point{120, 500}));
  EXPECT_EQ(located.points->target, (Point{450, 400}));
  EXPECT_EQ(located.notFound, "");
  EXPECT_EQ(log.content(), "");
}

// A random RGBA8 image whose pixels sit on both sides of the tolerances:
// each row has a background (now and then at a channel's extreme) and runs
// of 30, 31, 35, 36 or a random number of pixels, anywhere in the row and
// at both of its ends, coloured at 19, 20 or 21 from the piece colour, at 9,
// 10 or 11 from the row's background, or at random, on one channel or all.
Image toleranceImage(std::uint64_t seed, PixelModel model, std::int64_t width,
                     std::int64_t height) {
  // The xorshift steps would keep a state of 0 at 0; the + 1 gives seed 0 a start as well. The
  // same seed, model and size give the same image, so a failure can be reproduced.
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
  const auto next = [&](std::uint64_t n) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    // The product is shifted before the remainder is taken, which leaves 31 bits. n must not be 0.
    return (state * 0x2545F4914F6CDD1DULL >> 33) % n;
  };
  const auto pick = [&](std::initializer_list<std::int64_t> values) {
    return *(values.begin() + next(values.size()));
  };
  Image image = makeImage(height, kBackground, model, width);
  for (std::int64_t y = 0; y < height; ++y) {
    Rgb bg;
    for (auto& c : bg) c = pick({0, 255, static_cast<std::int64_t>(next(256))});
    for (std::int64_t x = 0; x < width; ++x) setPixel(image, x, y, bg);
    const auto runs = static_cast<int>(next(6));
    for (int r = 0; r < runs; ++r) {
      // Images narrower than the drawn length, such as those 12 wide, get a run across the whole
      // row.
      const std::int64_t length = std::min<std::int64_t>(
          width, pick({30, 31, 35, 36, 1 + static_cast<std::int64_t>(next(80))}));
      // A run from this column reaches the row's end and stays open; one from the column before
      // leaves a single pixel that may close it. When the run is as wide as the row, last is 0 and
      // last - 1 is -1, which the painting loop raises to 0.
      const std::int64_t last = width - length;
      const std::int64_t x0 =
          pick({0, 10, 11, last, last - 1,
                static_cast<std::int64_t>(next(static_cast<std::uint64_t>(last + 1)))});
      const Rgb base = next(2) == 0 ? kPiece : bg;
      // The piece scan's tolerance is 20 and the landing scan's 10, so an offset of 19 or 9 still
      // matches while 20, 21, 10 and 11 do not.
      const std::int64_t offset =
          base == kPiece ? pick({0, 19, -19, 20, -20, 21, -21}) : pick({9, -9, 10, -10, 11, -11});
      Rgb colour = base;
      // About a third of the runs are wholly random; the rest are split between an offset on one
      // channel and on all three, since one channel out of tolerance is enough to end a match.
      if (next(3) == 0) {
        for (auto& c : colour) c = static_cast<std::int64_t>(next(256));
      } else if (next(2) == 0) {
        colour[next(3)] += offset;
      } else {
        for (auto& c : colour) c += offset;
      }
      // setPixel narrows to 8 bits, where -9 would wrap to 247; clamped, it becomes 0.
      for (auto& c : colour) c = std::clamp<std::int64_t>(c, 0, 255);
      for (std::int64_t x = std::max<std::int64_t>(0, x0); x < x0 + length && x < width; ++x) {
        setPixel(image, x, y, colour);
        // Indexing four bytes to a pixel requires an 8-bit RGBA model; a 16-bit image keeps its
        // samples in words.
        const std::size_t alpha = static_cast<std::size_t>((y * width + x) * 4 + 3);
        image.bytes[alpha] = static_cast<std::uint8_t>(next(256));  // alpha is never compared
      }
    }
  }
  return image;
}

TEST(ScanByMaskTest, GivesThePlainPathsListsAroundTheTolerances) {
  std::size_t pieceRuns = 0;
  std::size_t landingRuns = 0;
  for (const PixelModel model : {PixelModel::kRGBA8Premultiplied, PixelModel::kRGBA8}) {
    // 720 as the scans see it; other widths reach the masks' ragged ends,
    // and a tall image moves the row limit down.
    const std::vector<std::pair<std::int64_t, std::int64_t>> sizes = {
        {720, 330}, {725, 330}, {64, 330}, {65, 330}, {47, 330}, {12, 330}, {720, 1500}};
    // Masks hold 64 pixels to a word: 64 fills one word, 65 needs one bit of a second, and 720
    // uses 16 bits of its twelfth. At 12 or 47 wide a single word is partly used. The 1500-row
    // image has its limit at 200 + 220 / 2 = 310.
    for (const auto& [width, height] : sizes) {
      for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        const Image image = toleranceImage(seed, model, width, height);
        const std::string name = std::to_string(width) + " x " + std::to_string(height) +
                                 ", seed " + std::to_string(seed);
        const std::vector<PieceRun> points = scanPieceRuns(image, ScanPath::kFastest);
        EXPECT_EQ(describe(points), describe(scanPieceRuns(image, ScanPath::kPlain))) << name;
        pieceRuns += points.size();
        // Column 0 drops nothing by its band, as no counted run is centred left of 29; 60 and 360
        // drop centres 40 to 80 and 340 to 380.
        for (const std::int64_t jx : {0, 60, 360}) {
          const std::vector<LandingRun> possible =
              scanLandingRuns(image, {jx, 0}, ScanPath::kFastest);
          EXPECT_EQ(describe(possible), describe(scanLandingRuns(image, {jx, 0}, ScanPath::kPlain)))
              << name << ", jx " << jx;
          landingRuns += possible.size();
        }
      }
    }
  }
  // The images do reach the lists: the comparison is not between empty ones.
  EXPECT_GT(pieceRuns, 100u);
  EXPECT_GT(landingRuns, 500u);
}

// What locateJump gives, made from the plain row-by-row scans.
JumpLocation plainLocation(const Image& image) {
  // Follows locateJump step by step and shares its selections, so a difference between the two
  // comes from the scans. A counted run is centred at column 27 or later, which makes x 0 a sure
  // sign of none.
  const PieceRun piece = selectPieceRun(scanPieceRuns(image, ScanPath::kPlain));
  if (piece.x == 0) return {std::nullopt, kNoJumpCubeText};
  const Point jumpCube{piece.x, piece.y};
  const std::vector<LandingRun> possible = scanLandingRuns(image, jumpCube, ScanPath::kPlain);
  if (possible.empty()) return {std::nullopt, kNoTargetText};
  const LandingRun target = selectLandingRun(possible);
  return {JumpPoints{jumpCube, Point{target.x, target.y}}, {}};
}

// locateJump chooses from the runs in scan order as the plain scans give
// them: the first of equally long piece runs, then the landing runs in
// order, on images with many of both.
TEST(LocateJumpTest, GivesWhatThePlainScansChoose) {
  int found = 0;
  int noTarget = 0;
  int noPiece = 0;
  for (const PixelModel model : {PixelModel::kRGBA8Premultiplied, PixelModel::kRGBA8}) {
    // No rows below the limit, a few, a ragged width, and a tall screen's
    // many.
    const std::vector<std::pair<std::int64_t, std::int64_t>> sizes = {
        {720, 200}, {720, 300}, {720, 1000}, {65, 777}, {720, 1560}, {720, 3000}};
    // At 200 rows the scan has nothing to read, so the 16 images of that size have no piece. At
    // 3000 the limit is 1060, which leaves 1939 rows.
    for (const auto& [width, height] : sizes) {
      for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        const Image image = toleranceImage(seed, model, width, height);
        const JumpLocation expected = plainLocation(image);
        const JumpLocation located = locateJump(image);
        const std::string name = std::to_string(width) + " x " + std::to_string(height) +
                                 ", seed " + std::to_string(seed);
        if (expected.points) {
          ASSERT_TRUE(located.points.has_value()) << name;
          EXPECT_EQ(located.points->jumpCube, expected.points->jumpCube) << name;
          EXPECT_EQ(located.points->target, expected.points->target) << name;
        } else {
          EXPECT_EQ(located.points, std::nullopt) << name;
        }
        EXPECT_EQ(located.notFound, expected.notFound) << name;
        // Each image adds to one of the three counters, which share 2 x 6 x 8 = 96 images.
        found += expected.points.has_value();
        noTarget += expected.notFound == kNoTargetText;
        noPiece += expected.notFound == kNoJumpCubeText;
      }
    }
  }
  // The first and last rows scanned: in a 720 x 600 image, rows 201 and
  // 599.
  for (const std::int64_t pieceRow : {201, 202, 598, 599}) {
    for (const std::int64_t objectRow : {201, 202, 598, 599}) {
      if (objectRow == pieceRow) continue;
      const Image image = paintedImage({{objectRow, 400, 100, kObject},
                                        {pieceRow, 100, 40, kPiece}},
                                       600);
      const JumpLocation located = locateJump(image);
      ASSERT_TRUE(located.points.has_value()) << pieceRow << ", " << objectRow;
      EXPECT_EQ(located.points->jumpCube, (Point{120, pieceRow}));
      EXPECT_EQ(located.points->target, (Point{450, objectRow}));
    }
  }
  // Most images have both points, to be chosen among many runs.
  EXPECT_GT(found, 50);
  // These floors make sure that both not-found outcomes are compared as well as the found one.
  EXPECT_GT(noTarget, 5);
  EXPECT_GT(noPiece, 5);
}

}  // namespace
}  // namespace jumpbot
