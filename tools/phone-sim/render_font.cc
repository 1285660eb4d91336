/*
 * Text is drawn as rows of filled squares, each lit cell of a glyph's pattern becoming one
 * rectangle on the canvas. drawText looks every character up in a fixed table and steps along by a
 * constant advance, whether or not a glyph was found. textWidth uses the same advance without
 * drawing, so a caller can measure a text first and then choose its position or cell size.
 */
#include "render_font.h"

#include <array>
#include <cstddef>

namespace jumpbot::sim {

namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

struct Glyph {
  char character;
  // Top row first; each string must hold kGlyphWidth characters, since drawText indexes that many
  // without checking the length. A '#' is a lit cell.
  std::array<const char*, kGlyphHeight> rows;
};

// The space has no entry and needs none, as a failed lookup already leaves a gap. Adding a
// character means raising the 17 as well.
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

const Glyph* glyphOf(char c) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.character == c) return &glyph;
  }
  // Null means there is no such glyph, lower-case letters included; the caller must test for it.
  return nullptr;
}

}  // namespace

double textWidth(std::string_view text, double cell) {
  if (text.empty()) return 0;
  // The last glyph has no gap after it, hence the minus one: two characters with cells of 10 give
  // (2 * 6 - 1) * 10 = 110. Without the check above, an empty text would come out as minus one
  // cell.
  return (static_cast<double>(text.size()) * (kGlyphWidth + 1) - 1) * cell;
}

void drawText(Canvas* canvas, std::string_view text, double left, double top, double cell,
              const Rgb& color) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Glyph* glyph = glyphOf(text[i]);
    // Nothing is drawn, but i still advances, so the following characters keep their places.
    if (glyph == nullptr) continue;
    const double glyphLeft = left + static_cast<double>(i) * (kGlyphWidth + 1) * cell;
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        if (glyph->rows[static_cast<std::size_t>(row)][column] != '#') continue;
        // Cells meet edge to edge; the half-open bounds keep a pixel from
        // belonging to two cells.
        const double x = glyphLeft + column * cell;
        const double y = top + row * cell;
        fillRect(canvas, x, y, x + cell - 1e-9, y + cell - 1e-9, color);
      }
    }
  }
}

}  // namespace jumpbot::sim
