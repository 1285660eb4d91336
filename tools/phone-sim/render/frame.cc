// The game's frames: the scene laid out and drawn, the score, the face truth.
#include "phone-sim/render/frame.h"

#include <string>
#include <vector>

#include "phone-sim/game/game.h"
#include "phone-sim/game/layout.h"
#include "phone-sim/render/canvas.h"
#include "phone-sim/render/font.h"
#include "phone-sim/render/scene.h"

namespace jumpbot::sim {

namespace {

// The score at the top left of the layout, in dark grey digits 40 pixels
// wide and 55 high (rows 137 to 191), 10 apart.
constexpr draw::Rgb8 kScoreColor{75, 75, 75};
constexpr double kScoreLeft = 83;
constexpr double kScoreTop = 137;
constexpr double kScoreCell = 5;
constexpr double kScoreGap = 10;
// Long scores get smaller digits so as to end left of the menu capsule.
constexpr double kScoreMaxRight = 490;

// The game-over panel, placed around the layout's middle row. Its colour
// keeps R + G above 200 like everything else but the piece.
constexpr draw::Rgb8 kPanelColor{108, 112, 140};
constexpr draw::Rgb8 kTextColor{255, 255, 255};
constexpr double kPanelLeft = 100;
constexpr double kPanelRight = 620;
constexpr double kPanelAbove = 190;
constexpr double kPanelBelow = 90;
constexpr double kTitleCell = 8;
constexpr double kFinalScoreCell = 12;

// The layout's middle row, where the game-over panel goes.
constexpr double kMiddle = 0.58 * kLayoutHeight;

// The widest text drawn on the panel: long scores get smaller cells to
// stay inside it.
constexpr double kMaxTextWidth = 480;

// `cell`, or less when `text` would be wider than kMaxTextWidth.
double fittedCell(const std::string& text, double cell) {
  const double width = textWidth(text, cell);
  return width > kMaxTextWidth ? cell * kMaxTextWidth / width : cell;
}

void drawCentredText(Canvas* canvas, const std::string& text, double top, double cell) {
  const double fitted = fittedCell(text, cell);
  drawText(canvas, text, 360 - textWidth(text, fitted) / 2, top, fitted, kTextColor);
}

void drawScore(Canvas* canvas, const std::string& score, double layoutTop) {
  const double count = static_cast<double>(score.size());
  const double width = count * kScoreGlyphWidth * kScoreCell + (count - 1) * kScoreGap;
  const double room = kScoreMaxRight - kScoreLeft;
  const double shrink = width > room ? room / width : 1;
  drawScoreDigits(canvas, score, kScoreLeft, layoutTop + kScoreTop, kScoreCell * shrink,
                  kScoreGap * shrink, kScoreColor);
}

}  // namespace

Image renderFrame(const GameState& state, int width, int height) {
  const double worldHeight = worldHeightOf(width, height);
  Canvas canvas = makeCanvas(width, height);
  const double top = layoutTop(worldHeight);
  // The state's positions are those of the game's own screen; another
  // screen shows the same layout at its own place.
  const double offsetY = top - layoutTop(state.worldHeight);
  const auto placed = [&](Platform platform) {
    platform.y += offsetY;
    return platform;
  };

  // Back to front: the shadows on the ground, the next platform, the
  // current one, and the one left behind, nearest to the viewer.
  std::vector<Platform> platforms{placed(state.next), placed(state.current)};
  if (state.previous) platforms.push_back(placed(*state.previous));
  for (const Platform& platform : platforms) drawShadow(&canvas, platform);
  for (const Platform& platform : platforms) drawPlatform(&canvas, platform);

  const std::string score = std::to_string(state.score);
  if (!state.over) {
    drawPiece(&canvas, state.pieceX, state.pieceY + offsetY);
  } else {
    const double middle = top + kMiddle;
    fillRect(&canvas, kPanelLeft, middle - kPanelAbove, kPanelRight, middle + kPanelBelow,
             kPanelColor);
    drawCentredText(&canvas, "GAME OVER", middle - 150, kTitleCell);
    drawCentredText(&canvas, score, middle - 50, kFinalScoreCell);
  }
  drawScore(&canvas, score, top);
  drawMenuCapsule(&canvas);
  return std::move(canvas.image);
}

TopFaceTruth currentTopFace(const GameState& state, int width, int height) {
  // The same vertical place as renderFrame gives the layout; a pixel's
  // centre lies half a pixel inside its square.
  const double offsetY = layoutTop(worldHeightOf(width, height)) - layoutTop(state.worldHeight);
  const Platform& face = state.current;
  return {face.x - 0.5, face.y + offsetY - 0.5, face.x - face.halfWidth - 0.5,
          face.x + face.halfWidth - 0.5};
}

}  // namespace jumpbot::sim
