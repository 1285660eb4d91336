#pragma once

// An opaque 8-bit RGB picture and the few ways the review draws on it:
// rectangles, tinting, lines, ring marks and text in the small font.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/point.h"

namespace jumpbot::review {

using Rgb8 = std::array<std::uint8_t, 3>;

// Rows from the top, three bytes (R, G, B) a pixel, no padding.
struct Picture {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> rgb;

  // A `width` x `height` picture filled with `colour`.
  Picture(std::int64_t width, std::int64_t height, Rgb8 colour);
  Picture() = default;

  // The first byte of row `y`.
  std::uint8_t* row(std::int64_t y) { return rgb.data() + y * width * 3; }
  const std::uint8_t* row(std::int64_t y) const { return rgb.data() + y * width * 3; }
  // The colour at (x, y), which must lie inside.
  Rgb8 at(std::int64_t x, std::int64_t y) const;

  // Sets (x, y) to `colour`; nothing outside the picture.
  void set(std::int64_t x, std::int64_t y, Rgb8 colour);
  // Fills columns [left, right) of rows [top, bottom), clipped.
  void fill(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
            Rgb8 colour);
  // Lays `colour` over rows [top, bottom) at `alpha` of 255, clipped.
  void tintRows(std::int64_t top, std::int64_t bottom, Rgb8 colour, int alpha);
  // Copies `source` with its top-left corner at (left, top), clipped.
  void paste(const Picture& source, std::int64_t left, std::int64_t top);
};

// A straight line `thickness` pixels wide from `from` to `to`.
void drawLine(Picture& picture, Point from, Point to, int thickness, Rgb8 colour);

// A ring with a cross through its centre, the centre pixel included, in
// `colour`, outlined in black so that it shows on any ground.
void drawMark(Picture& picture, Point at, Rgb8 colour);

// `text` (printable ASCII; see printableText) with its top-left corner at
// (left, top), each glyph cell a square of `cell` pixels.
void drawText(Picture& picture, std::string_view text, std::int64_t left, std::int64_t top,
              int cell, Rgb8 colour);

// The width of `text` drawn with cells of `cell` pixels.
std::int64_t textWidth(std::string_view text, int cell);

}  // namespace jumpbot::review
