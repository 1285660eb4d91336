// Tests of the game and its frames: seeds, saves, presses, flights, screens, proportions, play.
#include "phone-sim/game/game.h"
#include "phone-sim/render/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "locate/locate.h"
#include "locate/pixel.h"
#include "locate/press.h"
#include "resample/resample.h"
#include "base/fault.h"
#include "phone-sim/calibrate/calibration.h"
#include "phone-sim/game/layout.h"
#include "phone-sim/game/piece.h"
#include "phone-sim/game/platform.h"
#include "testing/files.h"

namespace jumpbot::sim {
namespace {

// A drawn colour as the locators read it.
Rgb asRead(draw::Rgb8 c) { return {c[0], c[1], c[2]}; }

struct Size {
  int width;
  int height;
};

const std::vector<Size> kSizes{{720, 1280}, {750, 1334}, {1080, 1920},
                               {1080, 2160}, {1080, 2340}, {1440, 3200}};

// The press, in whole milliseconds, that carries the piece to the next
// platform's centre.
std::int64_t pressToCentre(const GameState& state) {
  return pressForDistance(std::hypot(state.next.x - state.pieceX, state.next.y - state.pieceY));
}

// Where jumpbot sees the piece in `frame`, reduced as it reduces screenshots.
PieceRun measuredPiece(const Image& reduced) { return selectPieceRun(scanPieceRuns(reduced)); }

// The number of pixels of `image` that jumpbot would take for the piece.
std::int64_t pieceColoredPixels(const Image& image) {
  std::int64_t count = 0;
  for (std::int64_t y = 0; y < image.height; ++y) {
    for (std::int64_t x = 0; x < image.width; ++x) {
      if (colorMatch(getRGB(image.model, image.at(x, y)), asRead(kPieceColor), 20)) ++count;
    }
  }
  return count;
}

// Checks that `target`, jumpbot's landing point, lies where its scan finds
// the next top face's widest row: at the face's centre column, and at its
// middle row or above it by as many rows as the face's outline, widened by
// the reduction's few pixels of ringing, keeps its full width (many for a
// wide cylinder, a few for a box).
void expectAtTheWidestRow(const Point& target, const Platform& next) {
  const double narrowed = (next.halfWidth - 4) / next.halfWidth;
  const double flatRows = next.shape == PlatformShape::kCylinder
                              ? next.halfDepth * std::sqrt(1 - narrowed * narrowed)
                              : 4 * next.halfDepth / next.halfWidth;
  EXPECT_NEAR(static_cast<double>(target.x), next.x, 2);
  EXPECT_LE(static_cast<double>(target.y), next.y + 2);
  EXPECT_GE(static_cast<double>(target.y), next.y - flatRows - 2);
}

TEST(GameTest, SeedDecidesTheWholeGame) {
  GameState a = newGame(42, 1080, 1920);
  GameState b = newGame(42, 1080, 1920);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(saveGame(a), saveGame(b));
    ASSERT_EQ(renderFrame(a, 1080, 1920).bytes, renderFrame(b, 1080, 1920).bytes);
    const std::int64_t ms = pressToCentre(a) + 7 * i;  // some off-centre landings too
    applyPress(a, ms, 0);
    applyPress(b, ms, 0);
  }
  EXPECT_EQ(saveGame(a), saveGame(b));

  EXPECT_NE(renderFrame(newGame(43, 1080, 1920), 1080, 1920).bytes,
            renderFrame(newGame(42, 1080, 1920), 1080, 1920).bytes);
}

TEST(GameTest, SavedGameReadsBackExactly) {
  GameState state = newGame(7, 1080, 2340);
  applyPress(state, pressToCentre(state) - 11, 0);  // an off-centre landing
  applyPress(state, pressToCentre(state) + 5, 0);
  ASSERT_EQ(state.landed, 2);
  const std::string text = saveGame(state);
  const std::optional<GameState> loaded = loadGame(text);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(saveGame(*loaded), text);
  EXPECT_EQ(loaded->pieceX, state.pieceX);
  EXPECT_EQ(loaded->next.halfDepth, state.next.halfDepth);
  EXPECT_EQ(loaded->random, state.random);
  EXPECT_EQ(loaded->score, state.score);
  ASSERT_TRUE(loaded->previous.has_value());
  EXPECT_EQ(loaded->previous->y, state.previous->y);

  // The loaded game goes on exactly as the original.
  GameState copy = *loaded;
  applyPress(state, pressToCentre(state), 0);
  applyPress(copy, pressToCentre(copy), 0);
  EXPECT_EQ(saveGame(copy), saveGame(state));
}

TEST(GameTest, LoadRefusesTextThatIsNotASavedGame) {
  const std::string good = saveGame(newGame(3, 720, 1280));
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const std::vector<std::string> bad{
      "",
      "garbage\n",
      replaced("jumpsim-game 2", "jumpsim-game 1"),  // before the previous platform
      replaced("previous none", "previous"),
      replaced("previous none", "previous box 1 2 3"),
      good.substr(0, good.size() - 1),             // last line cut short
      good.substr(0, good.find("next")),           // a line missing
      good + "extra 1\n",                          // a line too many
      replaced("presses 0", "presses -1"),
      replaced("landed 0", "landed 1"),            // more landings than presses
      replaced("over 0", "over 2"),
      replaced("seed 3", "seed x3"),
      replaced("seed 3", "seed 3 4"),
      replaced("seed 3", "seed  3"),
      replaced("score 0", "points 0"),
      replaced("piece ", "piece nan "),
      replaced("piece ", "piece inf "),
  };
  for (const std::string& text : bad) {
    EXPECT_FALSE(loadGame(text).has_value()) << text;
  }
  // The "next" line: an unknown shape; a colour beyond the palette; a
  // platform without width.
  const std::size_t next = good.find("next ");
  const std::size_t shapeEnd = good.find(' ', next + 5);
  const std::size_t lastSpace = good.rfind(' ');
  std::string badShape = good;
  badShape.replace(next + 5, shapeEnd - next - 5, "sphere");
  std::string badColor = good;
  badColor.replace(lastSpace + 1, std::string::npos, "99\n");
  std::string flat = good;
  const std::size_t widthAt = good.find(' ', good.find(' ', shapeEnd + 1) + 1) + 1;
  flat.replace(widthAt, good.find(' ', widthAt) - widthAt, "0");
  for (const std::string& text : {badShape, badColor, flat}) {
    EXPECT_FALSE(loadGame(text).has_value()) << text;
  }
}

TEST(GameTest, PressToTheCentreLandsAndMovesTheViewOn) {
  GameState state = newGame(12, 1080, 1920);
  EXPECT_FALSE(state.previous.has_value());
  const Platform start = state.current;
  const Platform target = state.next;
  const PressOutcome outcome = applyPress(state, pressToCentre(state), 0);
  EXPECT_TRUE(outcome.landed);
  EXPECT_FALSE(outcome.gameOver);
  EXPECT_NEAR(outcome.landX, target.x, 1);
  EXPECT_NEAR(outcome.landY, target.y, 1);
  EXPECT_EQ(state.presses, 1);
  EXPECT_EQ(state.landed, 1);
  EXPECT_EQ(state.score, 2);  // a centre hit
  EXPECT_FALSE(state.over);
  // The platform landed on is now the current one, and a new one waits.
  EXPECT_EQ(state.current.halfWidth, target.halfWidth);
  EXPECT_EQ(state.current.color, target.color);
  EXPECT_LT(state.next.y, state.current.y);
  EXPECT_GE(std::fabs(state.next.x - state.pieceX), state.next.halfWidth);
  // The one it came from stays in sight below it, moved with the view.
  ASSERT_TRUE(state.previous.has_value());
  EXPECT_EQ(state.previous->color, start.color);
  EXPECT_NEAR(state.previous->x - state.current.x, start.x - target.x, 1e-9);
  EXPECT_GT(state.previous->y, state.current.y);
  // Its top face shows, at least on the side toward the current one (it
  // may reach beyond the screen's edge, and after two long jumps the same
  // way it lies wholly beyond it, as in the game; not in this one).
  const Image frame = renderFrame(state, 1080, 1920);
  const Platform& previous = *state.previous;
  const double inward = previous.x > state.current.x ? -0.9 : 0.9;
  const auto x = static_cast<std::int64_t>((previous.x + inward * previous.halfWidth) * 1.5);
  const auto y = static_cast<std::int64_t>(previous.y * 1.5);
  ASSERT_TRUE(x >= 0 && x < frame.width && y < frame.height) << x << "," << y;
  EXPECT_EQ(getRGB(frame.model, frame.at(x, y)), asRead(platformColors(start.color).top));
}

TEST(GameTest, OffCentreLandingScoresOne) {
  GameState state = newGame(11, 1080, 1920);
  // Still on the top face, but well away from its middle.
  const double distance = std::hypot(state.next.x - state.pieceX, state.next.y - state.pieceY);
  const std::int64_t ms = pressForDistance(distance + 0.4 * state.next.halfDepth);
  EXPECT_TRUE(applyPress(state, ms, 0).landed);
  EXPECT_EQ(state.score, 1);
}

TEST(GameTest, MissEndsTheGameAndHidesThePiece) {
  GameState state = newGame(5, 1080, 2340);
  ASSERT_GT(pieceColoredPixels(renderFrame(state, 1080, 2340)), 1000);
  const PressOutcome outcome = applyPress(state, pressToCentre(state) + 400, 0);
  EXPECT_FALSE(outcome.landed);
  EXPECT_TRUE(outcome.gameOver);
  EXPECT_TRUE(state.over);
  EXPECT_EQ(state.presses, 1);
  EXPECT_EQ(state.landed, 0);

  const Image over = renderFrame(state, 1080, 2340);
  EXPECT_EQ(pieceColoredPixels(over), 0);
  EXPECT_EQ(measuredPiece(reduceScreenshot(over)).length, 0);

  // Nothing happens after the end.
  const std::string saved = saveGame(state);
  const PressOutcome after = applyPress(state, pressToCentre(state), 0);
  EXPECT_FALSE(after.landed);
  EXPECT_FALSE(after.gameOver);
  EXPECT_EQ(saveGame(state), saved);
}

TEST(GameTest, TooShortPressStaysOnTheCurrentPlatform) {
  GameState state = newGame(5, 720, 1280);
  const double x = state.pieceX;
  for (const std::int64_t ms : {std::int64_t{0}, std::int64_t{-30}, std::int64_t{10}}) {
    const PressOutcome outcome = applyPress(state, ms, 0);
    EXPECT_FALSE(outcome.landed) << ms;
    EXPECT_FALSE(outcome.gameOver) << ms;
  }
  EXPECT_FALSE(state.over);
  EXPECT_EQ(state.presses, 3);
  EXPECT_EQ(state.landed, 0);
  EXPECT_NE(state.pieceX, x);  // the 10 ms hop moved it a little
}

TEST(GameTest, MaxJumpsEndsTheGameAfterThatManyLandings) {
  GameState state = newGame(9, 720, 1280);
  for (int i = 1; i <= 3; ++i) {
    const PressOutcome outcome = applyPress(state, pressToCentre(state), 3);
    ASSERT_TRUE(outcome.landed) << i;
    EXPECT_EQ(outcome.gameOver, i == 3) << i;
  }
  EXPECT_TRUE(state.over);
  EXPECT_EQ(state.landed, 3);
  EXPECT_EQ(pieceColoredPixels(renderFrame(state, 720, 1280)), 0);
}

TEST(GameTest, FramesHaveTheScreenSizeAndWhatJumpbotLooksFor) {
  for (const Size size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const GameState state = newGame(21, size.width, size.height);
    const Image frame = renderFrame(state, size.width, size.height);
    EXPECT_EQ(frame.model, PixelModel::kRGBA8);
    EXPECT_EQ(frame.width, size.width);
    EXPECT_EQ(frame.height, size.height);
    ASSERT_EQ(frame.bytes.size(), static_cast<std::size_t>(size.width) * size.height * 4);
    bool opaque = true;
    for (std::size_t i = 3; i < frame.bytes.size(); i += 4) opaque = opaque && frame.bytes[i] == 255;
    EXPECT_TRUE(opaque);

    const Image reduced = reduceScreenshot(frame);
    // The piece is seen at its foot's centre, and nowhere else.
    const PieceRun piece = measuredPiece(reduced);
    EXPECT_NEAR(static_cast<double>(piece.x), state.pieceX, 1.5);
    EXPECT_NEAR(static_cast<double>(piece.y), state.pieceY, 2.5);
    for (const PieceRun& run : scanPieceRuns(reduced)) {
      EXPECT_NEAR(static_cast<double>(run.x), state.pieceX, 2);
      EXPECT_LE(run.y, state.pieceY + kFootHalfHeight);
      EXPECT_GE(run.y, state.pieceY - kHeadCentre - kHeadRadius);
    }
    // The landing point is found on the next platform's top face.
    const std::vector<LandingRun> runs = scanLandingRuns(reduced, Point{piece.x, piece.y});
    ASSERT_FALSE(runs.empty());
    const LandingRun target = selectLandingRun(runs);
    expectAtTheWidestRow(Point{target.x, target.y}, state.next);
    // From the skipped band down to the current platform's top face, where
    // the landing point is sought, the rows hold only background at both
    // edges, so the per-row background sample is background.
    std::vector<Rgb> row;
    const double currentTop = state.current.y - state.current.halfDepth;
    for (std::int64_t y = rowLimit(reduced.height) + 1; y < currentTop; ++y) {
      readRowRgb(reduced, y, &row);
      const Rgb sample = row[710];
      for (std::int64_t x : {0, 11, 700, 719}) {
        ASSERT_TRUE(colorMatch(row[static_cast<std::size_t>(x)], sample, 10)) << x << "," << y;
      }
    }
  }
}

TEST(GameTest, PlatformsCastASoftShadowToTheirLowerLeft) {
  const GameState state = newGame(4, 720, 1280);
  const Image frame = renderFrame(state, 720, 1280);
  const Platform& p = state.current;
  // Beside the base's left corner, drawn out down and to the left: the
  // ground, darker; as far to the right of the right corner: the ground.
  const auto y = static_cast<std::int64_t>(p.y + p.height * 1.125);
  const auto left = static_cast<std::int64_t>(p.x - p.halfWidth - p.height * 0.25);
  const auto right = static_cast<std::int64_t>(p.x + p.halfWidth + p.height * 0.25);
  const Rgb ground = getRGB(frame.model, frame.at(710, y));
  const Rgb shadow = getRGB(frame.model, frame.at(left, y));
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(static_cast<double>(shadow[k]), 0.86 * static_cast<double>(ground[k]), 2) << k;
  }
  EXPECT_EQ(getRGB(frame.model, frame.at(right, y)), ground);
}

// The top `rows` rows of `image`.
Image topRows(const Image& image, std::int64_t rows) {
  Image top = image;
  top.height = rows;
  top.bytes.resize(static_cast<std::size_t>(rows * image.width * image.samplesPerPixel()));
  return top;
}

// The first and last row of `image` that hold the score's dark grey.
struct RowSpan {
  std::int64_t first = -1;
  std::int64_t last = -1;
};
RowSpan scoreRows(const Image& image) {
  RowSpan span;
  std::vector<Rgb> row;
  for (std::int64_t y = 0; y < image.height; ++y) {
    readRowRgb(image, y, &row);
    for (const Rgb& pixel : row) {
      if (!colorMatch(pixel, {75, 75, 75}, 10)) continue;
      if (span.first < 0) span.first = y;
      span.last = y;
      break;
    }
  }
  return span;
}

// The first and last row in which column 590 of `image`, inside the menu
// capsule and clear of its marks, is lighter than the background beside it.
RowSpan capsuleRows(const Image& image) {
  RowSpan span;
  for (std::int64_t y = 0; y < image.height; ++y) {
    const Rgb inside = getRGB(image.model, image.at(590, y));
    const Rgb ground = getRGB(image.model, image.at(710, y));
    if (inside[0] + inside[1] + inside[2] <= ground[0] + ground[1] + ground[2] + 30) continue;
    if (span.first < 0) span.first = y;
    span.last = y;
  }
  return span;
}

TEST(GameTest, TallScreensCentreTheLayoutWithItsScoreButNotTheCapsule) {
  struct Case {
    Size size;
    std::int64_t shift;  // half the height beyond 1280, 720-wide scale
  };
  const std::vector<Case> cases = {{{720, 1280}, 0},
                                   {{1080, 2160}, 80},
                                   {{1080, 2340}, 140},
                                   {{1440, 3200}, 160}};
  for (const Case& c : cases) {
    const int width = c.size.width;
    const int height = c.size.height;
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    GameState state = newGame(6, width, height);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(applyPress(state, pressToCentre(state), 0).landed);
    ASSERT_EQ(state.score, 12);  // two digits
    const Image reduced = reduceScreenshot(renderFrame(state, width, height));

    // The score's digits fill rows 137 to 191 of the layout, moved down.
    const RowSpan digits = scoreRows(reduced);
    EXPECT_NEAR(static_cast<double>(digits.first), static_cast<double>(137 + c.shift), 1);
    EXPECT_NEAR(static_cast<double>(digits.last), static_cast<double>(191 + c.shift), 1);
    // The menu capsule stays over rows 30 to 92 of the screen.
    const RowSpan capsule = capsuleRows(reduced);
    EXPECT_NEAR(static_cast<double>(capsule.first), 30, 1);
    EXPECT_NEAR(static_cast<double>(capsule.last), 92, 1);

    // With the band fixed at 200 rows, as on a 16:9 screen (the frame's top
    // 1280 rows: everything below lies under the piece and cannot change
    // the choice), a tall screen's score is taken for the landing point.
    if (c.shift > 0) {
      const std::optional<JumpPoints> fixedBand = locateJump(topRows(reduced, 1280)).points;
      ASSERT_TRUE(fixedBand.has_value());
      EXPECT_GE(fixedBand->target.y, 137 + c.shift);
      EXPECT_LE(fixedBand->target.y, 191 + c.shift);
      EXPECT_GE(fixedBand->target.x, 83);
      EXPECT_LE(fixedBand->target.x, 183);
    }

    // The band that grows with the height lands on the next platform.
    const std::optional<JumpPoints> jump = locateJump(reduced).points;
    ASSERT_TRUE(jump.has_value());
    expectAtTheWidestRow(jump->target, state.next);
    EXPECT_TRUE(applyPress(state, pressMilliseconds(jump->jumpCube, jump->target, 2.04), 0).landed);
  }
}

TEST(GameTest, ScreensWiderThanTallOrShorterThanFourToThreeAreRefused) {
  EXPECT_THROW(newGame(1, 1920, 1080), Fault);
  EXPECT_THROW(newGame(1, 720, 959), Fault);
  EXPECT_NO_THROW(newGame(1, 720, 960));
  EXPECT_THROW(newGame(1, 0, 1280), Fault);
  EXPECT_THROW(renderFrame(newGame(1, 720, 1280), 720, -5), Fault);
}

TEST(GameTest, FlightFollowsTheGamesBallistics) {
  // (35/12) t^2 + (105/4) t units for a press of t seconds, 17.4216 pixels
  // to the unit: a 600 ms press flies 600 / 2.05 pixels.
  struct Case {
    std::int64_t ms;
    double pixels;
  };
  const std::vector<Case> cases{{-40, 0},       {0, 0},         {1, 0.457},     {10, 4.578},
                                {100, 46.240},  {250, 117.505}, {400, 191.057}, {600, 292.683},
                                {800, 398.374}, {1000, 508.130}, {1500, 800.305}};
  for (const Case& c : cases) EXPECT_NEAR(flightDistance(c.ms), c.pixels, 0.001) << c.ms;
  // Longer presses fly further per millisecond: no single coefficient fits
  // every jump.
  EXPECT_GT(flightDistance(1000) / 1000, flightDistance(300) / 300 * 1.05);

  // The press for a distance is the whole millisecond that flies nearest.
  for (const double distance : {0.2, 5.0, 164.0, 292.683, 325.0, 463.0, 799.9}) {
    const std::int64_t ms = pressForDistance(distance);
    const double error = std::fabs(flightDistance(ms) - distance);
    EXPECT_LE(error, std::fabs(flightDistance(ms - 1) - distance)) << distance;
    EXPECT_LE(error, std::fabs(flightDistance(ms + 1) - distance)) << distance;
  }
  EXPECT_EQ(pressForDistance(292.683), 600);
  EXPECT_EQ(pressForDistance(0), 0);
  EXPECT_EQ(pressForDistance(-3), 0);
}

// The median of `values`, which must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

TEST(GameTest, FramesHaveTheRealGamesProportionsAtEverySize) {
  // As measured in the 720-wide screenshots of real phones: the piece 90
  // rows from head to foot and 49 to 50 wide at its foot, the next top face
  // 130 to 400 wide (median 260), the jump 164 to 463 long (median 325).
  for (const Size size : {Size{720, 1280}, Size{1080, 2340}, Size{1440, 3200}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    std::vector<double> tops;
    std::vector<double> jumps;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
      GameState state = newGame(seed, size.width, size.height);
      for (int press = 0; press < 3; ++press) {
        const Image reduced = reduceScreenshot(renderFrame(state, size.width, size.height));
        std::int64_t head = -1;
        std::int64_t foot = -1;
        std::vector<Rgb> row;
        for (std::int64_t y = 0; y < reduced.height; ++y) {
          readRowRgb(reduced, y, &row);
          for (const Rgb& pixel : row) {
            if (!colorMatch(pixel, asRead(kPieceColor), 20)) continue;
            if (head < 0) head = y;
            foot = y;
            break;
          }
        }
        EXPECT_NEAR(static_cast<double>(foot - head + 1), 90, 2) << seed;
        const PieceRun piece = measuredPiece(reduced);
        EXPECT_GE(piece.length, 48) << seed;
        EXPECT_LE(piece.length, 51) << seed;
        const LandingRun target = selectLandingRun(scanLandingRuns(reduced, {piece.x, piece.y}));
        tops.push_back(static_cast<double>(target.length));
        jumps.push_back(std::hypot(static_cast<double>(target.x - piece.x),
                                   static_cast<double>(target.y - piece.y)));
        ASSERT_TRUE(applyPress(state, pressToCentre(state), 0).landed);
      }
    }
    for (const double top : tops) {
      EXPECT_GE(top, 130);
      EXPECT_LE(top, 400);
    }
    for (const double jump : jumps) {
      EXPECT_GE(jump, 160);
      EXPECT_LE(jump, 463);
    }
    EXPECT_NEAR(median(tops), 260, 30);
    EXPECT_NEAR(median(jumps), 325, 30);
  }
}

TEST(GameTest, JumpbotLandsAtTheRecommendedCoefficientOnEveryScreen) {
  // Its own press time at 2.04, with every frame reduced as jumpbot reduces
  // a screenshot.
  for (const Size size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    CalibrationSettings settings;
    settings.width = size.width;
    settings.height = size.height;
    settings.coefficient = 2.04;
    const CalibrationResult result = calibrate(settings);
    EXPECT_EQ(result.presses, 50);
    EXPECT_GE(result.landed, 49);
    EXPECT_EQ(result.notFound, 0);
  }
}

TEST(GameTest, FramesThroughPngPlayAsTheFramesThemselves) {
  test::TempDir dir;
  CalibrationSettings settings;
  settings.seed = 2;
  settings.width = 1080;
  settings.height = 1920;
  settings.presses = 10;
  settings.coefficient = 2.04;
  const CalibrationResult direct = calibrate(settings);
  settings.route = FrameRoute::kPng;
  settings.pngPath = dir.file("frame.png");
  const CalibrationResult viaPng = calibrate(settings);
  EXPECT_EQ(viaPng.landed, 10);
  EXPECT_EQ(viaPng.landed, direct.landed);
  EXPECT_EQ(viaPng.centre, direct.centre);
  EXPECT_EQ(viaPng.worstOffset, direct.worstOffset);
  EXPECT_TRUE(test::isRegularFile(settings.pngPath));
}

TEST(GameTest, TheSweepFindsACoefficientThatMatters) {
  // One seed's 50 presses per coefficient at 1080 x 2340, each frame drawn
  // at the reduced size directly (the resampler's cost is left out).
  CalibrationSettings settings;
  settings.width = 1080;
  settings.height = 2340;
  settings.route = FrameRoute::kReduced;
  const std::vector<double> coefficients = sweepCoefficients();
  ASSERT_EQ(coefficients.size(), 13u);
  EXPECT_EQ(coefficients.front(), 1.80);
  EXPECT_EQ(coefficients.back(), 2.40);
  std::vector<CalibrationResult> results;
  for (const double coefficient : coefficients) {
    settings.coefficient = coefficient;
    results.push_back(calibrateSeeds(settings, 1));
  }
  const std::optional<std::size_t> best = bestCoefficient(results);
  ASSERT_TRUE(best.has_value());
  const CalibrationResult& atBest = results[*best];
  EXPECT_GE(atBest.landed * 50, atBest.presses * 49) << coefficientText(coefficients[*best]);
  // The share landed plus the share of centre hits.
  const auto merit = [](const CalibrationResult& r) {
    return static_cast<double>(r.landed + r.centre) / static_cast<double>(r.presses);
  };
  EXPECT_GE(merit(atBest), merit(results.front()) + 0.10);
  EXPECT_GE(merit(atBest), merit(results.back()) + 0.10);
}

TEST(GameTest, BestCoefficientHasTheMostCentreHitsOfThoseThatLand) {
  const auto run = [](std::int64_t landed, std::int64_t centre) {
    CalibrationResult r;
    r.presses = 100;
    r.landed = landed;
    r.centre = centre;
    return r;
  };
  struct Case {
    std::vector<CalibrationResult> results;
    std::optional<std::size_t> best;
  };
  const std::vector<Case> cases{
      {{run(100, 10), run(98, 40), run(97, 90)}, 1},  // 97 % lands too rarely
      {{run(99, 30), run(100, 30)}, 1},              // equal hits: more landings
      {{run(100, 30), run(100, 30)}, 0},             // all equal: the first
      {{run(90, 50), run(97, 60)}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(bestCoefficient(c.results), c.best);

  CalibrationResult total = run(98, 40);
  total.worstOffset = 3;
  CalibrationResult more = run(50, 7);
  more.worstOffset = 9;
  more.notFound = 1;
  total += more;
  EXPECT_EQ(sweepLine("1080x2340", 2.05, total), "1080x2340 coefficient 2.05: landed 148/200, centre 47/200");
  EXPECT_EQ(total.notFound, 1);
  EXPECT_EQ(total.worstOffset, 9);
  EXPECT_EQ(coefficientText(1.85), "1.85");
}

}  // namespace
}  // namespace jumpbot::sim
