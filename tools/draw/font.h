// A 5 x 7 bitmap font of printable ASCII, for the tools' captions, labels and legends.
#pragma once

// A small bitmap font of the printable ASCII characters, 5 x 7 cells a
// glyph, for the captions, labels and legends that the tools draw.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "draw/picture.h"

namespace jumpbot::draw {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
// A glyph and the cell of space after it.
inline constexpr int kGlyphAdvance = kGlyphWidth + 1;

// The rows of `c`'s glyph, top first, each row's five cells in the low five
// bits with the leftmost cell in the highest of them. Characters outside
// printable ASCII get the glyph of '?'.
const std::array<std::uint8_t, kGlyphHeight>& glyphOf(char c);

// `text` with every character outside printable ASCII (a whole UTF-8
// sequence, or a control character) replaced by one '?', so that each byte
// is one glyph.
std::string printableText(std::string_view text);

// `text` (printable ASCII; see printableText) with its top-left corner at
// (left, top), each glyph cell a square of `cell` pixels.
void drawText(Picture& picture, std::string_view text, std::int64_t left, std::int64_t top,
              int cell, Rgb8 colour);

// The width of `text` drawn with cells of `cell` pixels.
std::int64_t textWidth(std::string_view text, int cell);

}  // namespace jumpbot::draw
