// Two bitmap fonts: the game's score digits and the game-over panel's small font.
#pragma once

// Two bitmap fonts, drawn cell by cell as squares: the game's score digits,
// bold and blocky, 8 x 11 cells; and a small 5 x 7 font for the game-over
// panel (the digits, the letters of "GAME OVER" and the space).

#include <string_view>

#include "draw/color.h"
#include "phone-sim/render/canvas.h"

namespace jumpbot::sim {

// The width of `text` drawn with cells of `cell` pixels (720-wide scale):
// each glyph is 5 cells wide and one cell of space separates glyphs.
double textWidth(std::string_view text, double cell);

// Draws `text` with its top-left corner at (left, top), each cell a square
// of `cell` pixels of the 720-wide scale. Characters without a glyph are
// drawn as spaces.
void drawText(Canvas* canvas, std::string_view text, double left, double top, double cell,
              draw::Rgb8 color);

// The score font's glyphs are this many cells wide and high.
inline constexpr int kScoreGlyphWidth = 8;
inline constexpr int kScoreGlyphHeight = 11;

// Draws the digits of `digits` in the score font with the top-left corner
// of the first at (left, top), each cell a square of `cell` pixels of the
// 720-wide scale, the glyphs `gap` pixels apart. Other characters are
// skipped, leaving their place empty.
void drawScoreDigits(Canvas* canvas, std::string_view digits, double left, double top,
                     double cell, double gap, draw::Rgb8 color);

}  // namespace jumpbot::sim
