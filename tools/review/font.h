#pragma once

// A small bitmap font of the printable ASCII characters, 5 x 7 cells a
// glyph, for the captions and labels of the review's contact sheet.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace jumpbot::review {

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

}  // namespace jumpbot::review
