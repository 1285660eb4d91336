#include "game.h"

#include <gtest/gtest.h>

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
#include "game_calibration.h"
#include "game_layout.h"
#include "game_piece.h"
#include "game_platform.h"
#include "testing/files.h"

namespace jumpbot::sim {
namespace {

struct Size {
  int width;
  int height;
};

const std::vector<Size> kSizes{{720, 1280}, {750, 1334}, {1080, 1920},
                               {1080, 2160}, {1080, 2340}, {1440, 3200}};

// The press, in whole milliseconds, that carries the piece to the next
// platform's centre.
std::int64_t pressToCentre(const GameState& state) {
  const double distance = std::hypot(state.next.x - state.pieceX, state.next.y - state.pieceY);
  return std::llround(distance * 2.04);
}

// Where jumpbot sees the piece in `frame`, reduced as it reduces screenshots.
PieceRun measuredPiece(const Image& reduced) { return selectPieceRun(scanPieceRuns(reduced)); }

// The number of pixels of `image` that jumpbot would take for the piece.
std::int64_t pieceColoredPixels(const Image& image) {
  std::int64_t count = 0;
  for (std::int64_t y = 0; y < image.height; ++y) {
    for (std::int64_t x = 0; x < image.width; ++x) {
      if (colorMatch(getRGB(image.model, image.at(x, y)), kPieceColor, 20)) ++count;
    }
  }
  return count;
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
  GameState state = newGame(11, 1080, 1920);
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
  // may reach beyond the screen's edge).
  const Image frame = renderFrame(state, 1080, 1920);
  const Platform& previous = *state.previous;
  const double inward = previous.x > state.current.x ? -0.9 : 0.9;
  const auto x = static_cast<std::int64_t>((previous.x + inward * previous.halfWidth) * 1.5);
  const auto y = static_cast<std::int64_t>(previous.y * 1.5);
  ASSERT_TRUE(x >= 0 && x < frame.width && y < frame.height) << x << "," << y;
  EXPECT_EQ(getRGB(frame.model, frame.at(x, y)), platformColors(start.color).top);
}

TEST(GameTest, OffCentreLandingScoresOne) {
  GameState state = newGame(11, 1080, 1920);
  // Still on the top face, but well away from its middle.
  const std::int64_t ms = pressToCentre(state) + std::llround(0.4 * state.next.halfDepth * 2.04);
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
    EXPECT_NEAR(static_cast<double>(target.x), state.next.x, 2);
    EXPECT_NEAR(static_cast<double>(target.y), state.next.y, 8);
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

TEST(GameTest, TallScreensCentreTheLayoutWithItsScore) {
  struct Case {
    Size size;
    std::int64_t shift;  // half the height beyond 1280, 720-wide scale
    // Where a band fixed at 200 rows finds its landing point.
    std::int64_t fixedBandTop;
    std::int64_t fixedBandBottom;
    std::int64_t fixedBandLeft;
    std::int64_t fixedBandRight;
  };
  const std::vector<Case> cases = {
      {{1080, 2160}, 80, 137 + 80, 191 + 80, 83, 183},   // the score's digits
      {{1080, 2340}, 140, 201, 92 + 140, 510, 700},      // the capsule's lower part
  };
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
    // The menu capsule, moved as far: light over rows 30 to 92.
    const Rgb ground = getRGB(reduced.model, reduced.at(710, 61 + c.shift));
    const Rgb capsule = getRGB(reduced.model, reduced.at(530, 61 + c.shift));
    EXPECT_GT(capsule[0] + capsule[1] + capsule[2], ground[0] + ground[1] + ground[2] + 30);
    EXPECT_EQ(getRGB(reduced.model, reduced.at(530, 25 + c.shift)),
              getRGB(reduced.model, reduced.at(710, 25 + c.shift)));

    // With the band fixed at 200 rows, as on a 16:9 screen (the frame's top
    // 1280 rows: everything below lies under the piece and cannot change
    // the choice), what the layout shows at its top is taken for the
    // landing point: the score, or the capsule where it reaches below row
    // 200.
    const std::optional<JumpPoints> fixedBand = locateJump(topRows(reduced, 1280)).points;
    ASSERT_TRUE(fixedBand.has_value());
    EXPECT_GE(fixedBand->target.y, c.fixedBandTop);
    EXPECT_LE(fixedBand->target.y, c.fixedBandBottom);
    EXPECT_GE(fixedBand->target.x, c.fixedBandLeft);
    EXPECT_LE(fixedBand->target.x, c.fixedBandRight);

    // The band that grows with the height lands on the next platform.
    const std::optional<JumpPoints> jump = locateJump(reduced).points;
    ASSERT_TRUE(jump.has_value());
    EXPECT_NEAR(static_cast<double>(jump->target.x), state.next.x, 2);
    EXPECT_NEAR(static_cast<double>(jump->target.y), state.next.y, 8);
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

TEST(GameTest, JumpbotLandsEveryJumpOfAShortGame) {
  test::TempDir dir;
  const CalibrationResult direct = calibrate(1, 720, 1280, 10, "");
  EXPECT_EQ(direct.landed, 10);
  EXPECT_EQ(direct.newGames, 0);
  // Through a PNG file, as a screenshot travels.
  const CalibrationResult viaPng = calibrate(2, 1080, 1920, 10, dir.file("frame.png"));
  EXPECT_EQ(viaPng.landed, 10);
  EXPECT_EQ(viaPng.notFound, 0);
  EXPECT_LT(viaPng.worstOffset, 10);
}

}  // namespace
}  // namespace jumpbot::sim
