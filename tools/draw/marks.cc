// Lines, rings and crosses drawn on a picture (see marks.h).
#include "draw/marks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace jumpbot::draw {

namespace {

// Sets the pixels of `shape` around `at`.
void drawShape(Picture& picture, Point at, const MarkShape& shape, Rgb8 colour) {
  // The farthest whole-pixel offset that could pass either test below. A crossReach of 5.1 gives
  // 6, and the test on d then drops what the square takes in too much. The 0.0 keeps the loops to
  // the centre pixel when both radii are negative, and there d = 0 fails both tests.
  const auto reach =
      static_cast<std::int64_t>(std::ceil(std::max({shape.ringOuter, shape.crossReach, 0.0})));
  for (std::int64_t dy = -reach; dy <= reach; ++dy) {
    for (std::int64_t dx = -reach; dx <= reach; ++dx) {
      const double d = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
      const bool ring = d >= shape.ringInner && d <= shape.ringOuter;
      const bool cross = (std::abs(dx) <= shape.crossHalfWidth ||
                          std::abs(dy) <= shape.crossHalfWidth) &&
                         d >= shape.crossGap && d <= shape.crossReach;
      if (ring || cross) picture.set(at.x + dx, at.y + dy, colour);
    }
  }
}

}  // namespace

void drawLine(Picture& picture, Point from, Point to, Pen pen, Rgb8 colour, LineSteps steps) {
  const double dx = static_cast<double>(to.x - from.x);
  const double dy = static_cast<double>(to.y - from.y);
  // From (0, 0) to (3, 4), kLongerAxis gives 4 steps and kLength 5. Both ends are included, so 5
  // or 6 points are drawn.
  const std::int64_t count =
      steps == LineSteps::kLongerAxis
          ? static_cast<std::int64_t>(std::max(std::abs(dx), std::abs(dy)))
          : std::max<std::int64_t>(1, static_cast<std::int64_t>(std::hypot(dx, dy)));
  for (std::int64_t i = 0; i <= count; ++i) {
    // With equal ends kLongerAxis counts 0 steps, and 0 / 0 would hand lround a NaN. The line is
    // then one dab of the pen.
    const double t = count == 0 ? 0 : static_cast<double>(i) / static_cast<double>(count);
    const auto x = static_cast<std::int64_t>(std::lround(static_cast<double>(from.x) + t * dx));
    const auto y = static_cast<std::int64_t>(std::lround(static_cast<double>(from.y) + t * dy));
    if (pen.shape == Pen::Shape::kPlus) {
      for (int d = -pen.size; d <= pen.size; ++d) {
        picture.set(x + d, y, colour);
        picture.set(x, y + d, colour);
      }
      continue;
    }
    // The minus applies before the division, which truncates towards zero: size 2 covers 0 to 1,
    // size 3 covers -1 to 1, size 4 covers -1 to 2.
    const int low = -(pen.size - 1) / 2;
    for (int a = low; a < low + pen.size; ++a) {
      for (int b = low; b < low + pen.size; ++b) picture.set(x + a, y + b, colour);
    }
  }
}

void drawMark(Picture& picture, Point at, const MarkStyle& style, Rgb8 colour) {
  // The outline goes down first, so that the shape overwrites it where they overlap.
  if (style.outline) drawShape(picture, at, *style.outline, style.outlineColour);
  drawShape(picture, at, style.shape, colour);
}

}  // namespace jumpbot::draw
