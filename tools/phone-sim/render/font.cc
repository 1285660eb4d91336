// The game's two bitmap fonts and text drawn with them (see font.h).
#include "phone-sim/render/font.h"

#include <array>
#include <cstddef>

namespace jumpbot::sim {

namespace {

// Both textWidth and drawText step by this width plus one blank cell, so a change here moves the
// measured and the drawn width together.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// One character of the small font. Each string in `rows` must hold at least kGlyphWidth
// characters, because drawBitmap indexes them without looking at their length.
struct Glyph {
  char character;
  std::array<const char*, kGlyphHeight> rows;
};

// The ten digits and seven capitals. The space has no entry: drawText finds no glyph for it and
// leaves its place blank. Keep the array size equal to the number of entries, since a surplus
// entry would be zero-filled and hold null row pointers.
constexpr std::array<Glyph, 17> kGlyphs{{
    {'0', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
}};

// The score's digits, '0' to '9': strokes two cells thick with square
// corners, as the game draws them.
constexpr std::array<std::array<const char*, kScoreGlyphHeight>, 10> kScoreDigits{{
    {"########", "########", "##....##", "##....##", "##....##", "##....##", "##....##",
     "##....##", "##....##", "########", "########"},
    {"...###..", "..####..", ".#####..", "...###..", "...###..", "...###..", "...###..",
     "...###..", "...###..", "########", "########"},
    {"########", "########", "......##", "......##", "########", "########", "##......",
     "##......", "##......", "########", "########"},
    {"########", "########", "......##", "......##", ".#######", ".#######", "......##",
     "......##", "......##", "########", "########"},
    {"##....##", "##....##", "##....##", "##....##", "##....##", "########", "########",
     "......##", "......##", "......##", "......##"},
    {"########", "########", "##......", "##......", "########", "########", "......##",
     "......##", "......##", "########", "########"},
    {"########", "########", "##......", "##......", "########", "########", "##....##",
     "##....##", "##....##", "########", "########"},
    {"########", "########", "......##", "......##", ".....##.", ".....##.", "....##..",
     "....##..", "...##...", "...##...", "...##..."},
    {"########", "########", "##....##", "##....##", "########", "########", "##....##",
     "##....##", "##....##", "########", "########"},
    {"########", "########", "##....##", "##....##", "##....##", "########", "########",
     "......##", "......##", "########", "########"},
}};

// Finds the glyph by a linear search with an exact, case-sensitive match. The pointer leads into
// the static table, so it stays valid and nobody has to free it; null means there is no glyph.
const Glyph* glyphOf(char c) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.character == c) return &glyph;
  }
  return nullptr;
}

// Draws the `height` rows of `rows`, each `width` cells of '#' (drawn) or
// anything else (left alone), with the top-left corner at (left, top).
void drawBitmap(Canvas* canvas, const char* const* rows, int width, int height, double left,
                double top, double cell, draw::Rgb8 color) {
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      if (rows[row][column] != '#') continue;
      // Cells meet edge to edge; the half-open bounds keep a pixel from
      // belonging to two cells.
      const double x = left + column * cell;
      // Each corner is computed from the bitmap's own corner rather than added up cell by cell, so
      // rounding errors do not build up. With left 83 and cell 5, column 1 runs from 88 to just
      // under 93, and a pixel centre at exactly 93 belongs to column 2.
      const double y = top + row * cell;
      fillRect(canvas, x, y, x + cell - 1e-9, y + cell - 1e-9, color);
    }
  }
}

}  // namespace

double textWidth(std::string_view text, double cell) {
  // Without this case the formula below would give minus one cell for an empty text.
  if (text.empty()) return 0;
  // The last glyph has no space after it, hence the -1. "GAME OVER" has 9 characters: 9 * 6 - 1 =
  // 53 cells, or 424 pixels with cells of 8. Characters without a glyph count too, as drawText
  // keeps their place.
  return (static_cast<double>(text.size()) * (kGlyphWidth + 1) - 1) * cell;
}

void drawText(Canvas* canvas, std::string_view text, double left, double top, double cell,
              draw::Rgb8 color) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Glyph* glyph = glyphOf(text[i]);
    if (glyph == nullptr) continue;
    // The place follows from the index in the text, not from the number of glyphs drawn, so a
    // skipped character leaves a gap of six cells.
    const double glyphLeft = left + static_cast<double>(i) * (kGlyphWidth + 1) * cell;
    drawBitmap(canvas, glyph->rows.data(), kGlyphWidth, kGlyphHeight, glyphLeft, top, cell,
               color);
  }
}

void drawScoreDigits(Canvas* canvas, std::string_view digits, double left, double top,
                     double cell, double gap, draw::Rgb8 color) {
  // `gap` is in pixels, not cells, so a caller that shrinks `cell` must shrink `gap` as well to
  // keep the proportions. Cells of 5 and a gap of 10 give 8 * 5 + 10 = 50 pixels from one digit to
  // the next.
  const double advance = kScoreGlyphWidth * cell + gap;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[i];
    // This test also keeps the table index below within 0 to 9.
    if (c < '0' || c > '9') continue;
    drawBitmap(canvas, kScoreDigits[static_cast<std::size_t>(c - '0')].data(), kScoreGlyphWidth,
               kScoreGlyphHeight, left + static_cast<double>(i) * advance, top, cell, color);
  }
}

}  // namespace jumpbot::sim
