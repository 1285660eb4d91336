/*
 * Draws directly into the packed RGB bytes of a picture. The line, mark and text functions work
 * out coordinates without regard to the edges and leave the clipping to set and fill, whereas row
 * and at do no bounds check. Nothing is blended except by tintRows, so the order of calls decides
 * what stays visible.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "font.h"

namespace jumpbot::review {

namespace {

constexpr Rgb8 kOutline{0, 0, 0};
// The ring's radii and the cross's reach, in pixels.
constexpr double kRingInner = 7;
// The outline pass widens the ring to radii 6 to 10.5 and the cross to a reach of 13.
constexpr double kRingOuter = 9.5;
constexpr std::int64_t kCrossReach = 12;

}  // namespace

Picture::Picture(std::int64_t w, std::int64_t h, Rgb8 colour)
    : width(w), height(h), rgb(static_cast<std::size_t>(w * h * 3)) {
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = colour[0];
    rgb[i + 1] = colour[1];
    rgb[i + 2] = colour[2];
  }
}

Rgb8 Picture::at(std::int64_t x, std::int64_t y) const {
  const std::uint8_t* p = row(y) + x * 3;
  return {p[0], p[1], p[2]};
}

void Picture::set(std::int64_t x, std::int64_t y, Rgb8 colour) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  std::uint8_t* p = row(y) + x * 3;
  p[0] = colour[0];
  p[1] = colour[1];
  p[2] = colour[2];
}

void Picture::fill(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                   Rgb8 colour) {
  left = std::max<std::int64_t>(left, 0);
  top = std::max<std::int64_t>(top, 0);
  right = std::min(right, width);
  bottom = std::min(bottom, height);
  // A rectangle that is inverted, or lies wholly outside after clipping, runs no iteration.
  for (std::int64_t y = top; y < bottom; ++y) {
    for (std::int64_t x = left; x < right; ++x) set(x, y, colour);
  }
}

void Picture::tintRows(std::int64_t top, std::int64_t bottom, Rgb8 colour, int alpha) {
  top = std::max<std::int64_t>(top, 0);
  bottom = std::min(bottom, height);
  for (std::int64_t y = top; y < bottom; ++y) {
    std::uint8_t* p = row(y);
    for (std::int64_t i = 0; i < width * 3; ++i) {
      // Rows have no padding, so i % 3 selects the channel. A black pixel under 220 at alpha 90
      // becomes 220 * 90 / 255 = 77.
      p[i] = static_cast<std::uint8_t>((p[i] * (255 - alpha) + colour[i % 3] * alpha) / 255);
    }
  }
}

void Picture::paste(const Picture& source, std::int64_t left, std::int64_t top) {
  for (std::int64_t y = 0; y < source.height; ++y) {
    const std::int64_t to = top + y;
    if (to < 0 || to >= height) continue;
    // The source columns that land inside: with left at -5 the first is 5, and with left at 90 in
    // a picture 100 wide the last is at most 10, exclusive.
    const std::int64_t first = std::max<std::int64_t>(0, -left);
    const std::int64_t last = std::min(source.width, width - left);
    // Wholly outside to one side; the copy below needs a range that runs forwards.
    if (first >= last) continue;
    std::copy(source.row(y) + first * 3, source.row(y) + last * 3, row(to) + (left + first) * 3);
  }
}

void drawLine(Picture& picture, Point from, Point to, int thickness, Rgb8 colour) {
  const double dx = static_cast<double>(to.x - from.x);
  const double dy = static_cast<double>(to.y - from.y);
  // Stepping along the longer side moves each point by at most one pixel either way, so the line
  // has no gaps.
  const auto steps = static_cast<std::int64_t>(std::max(std::abs(dx), std::abs(dy)));
  // A thickness of 3 spans -1 to 1; an even one leans right and down, so 2 spans 0 to 1.
  const int low = -(thickness - 1) / 2;
  const int high = thickness / 2;
  for (std::int64_t i = 0; i <= steps; ++i) {
    // Equal end points give zero steps, and then one block is drawn without dividing by zero.
    const double t = steps == 0 ? 0 : static_cast<double>(i) / static_cast<double>(steps);
    const auto x = static_cast<std::int64_t>(std::lround(static_cast<double>(from.x) + t * dx));
    const auto y = static_cast<std::int64_t>(std::lround(static_cast<double>(from.y) + t * dy));
    for (int a = low; a <= high; ++a) {
      for (int b = low; b <= high; ++b) picture.set(x + a, y + b, colour);
    }
  }
}

void drawMark(Picture& picture, Point at, Rgb8 colour) {
  // The extra pixel makes room for the outline around the ends of the cross.
  const std::int64_t reach = kCrossReach + 1;
  // The outline first, one pixel around every pixel of the mark; then the
  // mark over it.
  for (int pass = 0; pass < 2; ++pass) {
    const int grow = pass == 0 ? 1 : 0;
    for (std::int64_t dy = -reach; dy <= reach; ++dy) {
      for (std::int64_t dx = -reach; dx <= reach; ++dx) {
        const double d = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
        const bool ring = d >= kRingInner - grow && d <= kRingOuter + grow;
        // In the colour pass the arms are one pixel wide; in the outline pass they are three.
        const bool cross = (std::abs(dx) <= grow || std::abs(dy) <= grow) &&
                           std::max(std::abs(dx), std::abs(dy)) <= kCrossReach + grow;
        if (ring || cross) picture.set(at.x + dx, at.y + dy, pass == 0 ? kOutline : colour);
      }
    }
  }
}

std::int64_t textWidth(std::string_view text, int cell) {
  if (text.empty()) return 0;
  // The space after the last glyph is left out: three characters at cell 2 take (3 * 6 - 1) * 2 =
  // 34 pixels.
  return (static_cast<std::int64_t>(text.size()) * kGlyphAdvance - 1) * cell;
}

void drawText(Picture& picture, std::string_view text, std::int64_t left, std::int64_t top,
              int cell, Rgb8 colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto& glyph = glyphOf(text[i]);
    const std::int64_t glyphLeft = left + static_cast<std::int64_t>(i) * kGlyphAdvance * cell;
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        // The leftmost cell is bit 4, so column 0 shifts by 4 and column 4 by 0.
        if ((glyph[static_cast<std::size_t>(row)] >> (kGlyphWidth - 1 - column) & 1) == 0) continue;
        picture.fill(glyphLeft + column * cell, top + row * cell, glyphLeft + (column + 1) * cell,
                     top + (row + 1) * cell, colour);
      }
    }
  }
}

}  // namespace jumpbot::review
