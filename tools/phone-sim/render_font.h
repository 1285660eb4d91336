#pragma once

// A small bitmap font for the score and the game-over panel: glyphs of 5 x 7
// cells for the digits, the letters of "GAME OVER" and the space.

#include <string_view>

#include "analysis/pixel.h"
#include "render_canvas.h"

namespace jumpbot::sim {

// The width of `text` drawn with cells of `cell` pixels (720-wide scale):
// each glyph is 5 cells wide and one cell of space separates glyphs.
double textWidth(std::string_view text, double cell);

// Draws `text` with its top-left corner at (left, top), each cell a square
// of `cell` pixels of the 720-wide scale. Characters without a glyph are
// drawn as spaces.
void drawText(Canvas* canvas, std::string_view text, double left, double top, double cell,
              const Rgb& color);

}  // namespace jumpbot::sim
