#include <string>

#include "game.h"
#include "game_layout.h"
#include "render_canvas.h"
#include "render_font.h"
#include "render_scene.h"

namespace jumpbot::sim {

namespace {

// The score band across the top of the screen; jumpbot does not look at
// the top 201 rows of the 720-wide scale, and the band stays well inside
// them.
constexpr double kBandBottom = 150;
constexpr Rgb kBandColor{178, 196, 228};
constexpr Rgb kTextColor{255, 255, 255};
constexpr double kScoreLeft = 36;
constexpr double kScoreTop = 40;
constexpr double kScoreCell = 10;

// The game-over panel, placed around the layout's middle row. Its colour
// keeps R + G above 200 like everything else but the piece.
constexpr Rgb kPanelColor{108, 112, 140};
constexpr double kPanelLeft = 100;
constexpr double kPanelRight = 620;
constexpr double kPanelAbove = 190;
constexpr double kPanelBelow = 90;
constexpr double kTitleCell = 8;
constexpr double kFinalScoreCell = 12;

// Where the layout puts its middle row, as a share of the screen height.
constexpr double kMiddleFraction = 0.58;

// The widest text drawn: long scores get smaller cells to stay inside it.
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

}  // namespace

Image renderFrame(const GameState& state, int width, int height) {
  const double worldHeight = worldHeightOf(width, height);
  Canvas canvas = makeCanvas(width, height);
  // A screen of another height than the game's keeps the layout at the same
  // share of its height.
  const double offsetY = kMiddleFraction * (worldHeight - state.worldHeight);

  fillRect(&canvas, 0, 0, 720, kBandBottom, kBandColor);
  const std::string score = std::to_string(state.score);
  drawText(&canvas, score, kScoreLeft, kScoreTop, fittedCell(score, kScoreCell), kTextColor);

  // The next platform lies farther away, so the current one is drawn over it.
  Platform next = state.next;
  next.y += offsetY;
  Platform current = state.current;
  current.y += offsetY;
  drawPlatform(&canvas, next);
  drawPlatform(&canvas, current);

  if (!state.over) {
    drawPiece(&canvas, state.pieceX, state.pieceY + offsetY);
  } else {
    const double middle = kMiddleFraction * worldHeight;
    fillRect(&canvas, kPanelLeft, middle - kPanelAbove, kPanelRight, middle + kPanelBelow,
             kPanelColor);
    drawCentredText(&canvas, "GAME OVER", middle - 150, kTitleCell);
    drawCentredText(&canvas, score, middle - 50, kFinalScoreCell);
  }
  return std::move(canvas.image);
}

}  // namespace jumpbot::sim
