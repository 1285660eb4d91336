// Marks drawn on a picture: lines, and outlined rings and crosses that point at a pixel.
#pragma once

// Marks drawn on a picture: straight lines, and rings and crosses that
// point at a pixel, with an outline so that they show on any ground.

#include <cstdint>
#include <optional>

#include "base/point.h"
#include "draw/picture.h"

namespace jumpbot::draw {

// The pen a line is drawn with at each of its steps.
struct Pen {
  enum class Shape {
    kSquare,  // a square `size` pixels wide, its top-left pixel at
              // -(size - 1) / 2 each way from the step
    kPlus,    // the step and the `size` pixels on each side of it, across
              // and down
  };
  Shape shape = Shape::kSquare;
  int size = 1;
};

// How many steps a line takes from one end to the other (both drawn).
enum class LineSteps {
  kLongerAxis,  // one a pixel of its longer axis
  kLength,      // one a whole pixel of its length, at least one
};

// A straight line from `from` to `to`, `pen` set at each step.
void drawLine(Picture& picture, Point from, Point to, Pen pen, Rgb8 colour,
              LineSteps steps = LineSteps::kLongerAxis);

// The pixels of a mark, by their distance d from its centre pixel: a ring
// where ringInner <= d <= ringOuter, and a cross of the columns and rows
// within crossHalfWidth of the centre where crossGap <= d <= crossReach.
struct MarkShape {
  double ringInner = 0;
  double ringOuter = -1;  // below ringInner: no ring
  int crossHalfWidth = 0;
  double crossGap = 0;
  double crossReach = -1;  // below crossGap: no cross
};

// How a mark is drawn: its shape in its colour, over `outline` (when given)
// in `outlineColour`.
struct MarkStyle {
  MarkShape shape;
  std::optional<MarkShape> outline;
  Rgb8 outlineColour{0, 0, 0};
};

// The mark of `style` centred on `at` in `colour`; nothing outside the
// picture.
void drawMark(Picture& picture, Point at, const MarkStyle& style, Rgb8 colour);

}  // namespace jumpbot::draw
