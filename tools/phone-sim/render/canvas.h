// Drawing into a frame: flat-coloured spans and shapes, row by row, with opacity.
#pragma once

// Drawing into a frame: flat-coloured spans and shapes given row by row, in
// pixels of the 720-wide scale, with hard edges (a screen pixel takes a
// shape's colour when its centre lies inside the shape). A colour may be
// laid on with an opacity below 1, mixing it with what is already there:
// black at a low opacity darkens, as a shadow does.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/image.h"
#include "draw/color.h"

namespace jumpbot::sim {

// A frame being drawn and how the 720-wide scale maps onto its pixels.
struct Canvas {
  Image image;       // kRGBA8, opaque, width x height
  double scale = 1;  // screen pixels per pixel of the 720-wide scale
};

// The left and right end of a shape in one row, both included.
struct Span {
  double left = 0;
  double right = 0;
};

// A point of the 720-wide scale.
struct Vec {
  double x = 0;
  double y = 0;
};

// A `width` x `height` canvas filled with the background: a vertical
// gradient from a soft blue at the top to a soft peach at the bottom, one
// colour per row.
Canvas makeCanvas(int width, int height);

// A colour to be laid on at an opacity (0 to 1; 1 replaces), with what it
// turns each value of each channel under it into: u + (c - u) * opacity,
// rounded to the nearest integer.
struct Paint {
  draw::Rgb8 color{};
  double opacity = 1;
  std::array<std::array<std::uint8_t, 256>, 3> mixed{};  // filled when opacity < 1
};
Paint makePaint(draw::Rgb8 color, double opacity);

// Lays `paint` on the pixels of screen row `row` whose centres lie in
// [left, right]. Rows and columns outside the frame are skipped.
void paintSpan(Canvas* canvas, std::int64_t row, Span span, const Paint& paint);

// paintSpan with makePaint(color, opacity).
void fillSpan(Canvas* canvas, std::int64_t row, Span span, draw::Rgb8 color,
              double opacity = 1);

// Colours a shape: every screen row whose centre y lies in [top, bottom]
// gets the span spanAt(y), when it gives one.
template <typename SpanAt>
void fillShape(Canvas* canvas, double top, double bottom, draw::Rgb8 color, SpanAt spanAt);

// The same with `color` laid on at `opacity`.
template <typename SpanAt>
void blendShape(Canvas* canvas, double top, double bottom, draw::Rgb8 color, double opacity,
                SpanAt spanAt);

// Colours the rectangle [left, right] x [top, bottom].
void fillRect(Canvas* canvas, double left, double top, double right, double bottom,
              draw::Rgb8 color);

// The convex hull of `points`, its corners in order around it (for
// polygonSpan); `points` must not be empty.
std::vector<Vec> convexHull(std::vector<Vec> points);

// `count` corners in order around the ellipse centred at `centre` with half
// axes `rx`, `ry`.
std::vector<Vec> ellipseCorners(Vec centre, double rx, double ry, int count);

// The span of the convex polygon `corners` (in order around it) in row y,
// or nothing when the row misses it.
std::optional<Span> polygonSpan(const std::vector<Vec>& corners, double y);

// The span of the ellipse centred at `centre` with half axes `rx`, `ry` in
// row y, or nothing when the row misses it.
std::optional<Span> ellipseSpan(Vec centre, double rx, double ry, double y);

// The first and last screen row whose centre lies in [top, bottom] of the
// 720-wide scale, clamped to the frame (first > last when there is none).
struct RowRange {
  std::int64_t first = 0;
  std::int64_t last = -1;
};
RowRange rowsBetween(const Canvas& canvas, double top, double bottom);

template <typename SpanAt>
void blendShape(Canvas* canvas, double top, double bottom, draw::Rgb8 color, double opacity,
                SpanAt spanAt) {
  const RowRange rows = rowsBetween(*canvas, top, bottom);
  if (rows.first > rows.last) return;
  const Paint paint = makePaint(color, opacity);
  for (std::int64_t row = rows.first; row <= rows.last; ++row) {
    const double y = (static_cast<double>(row) + 0.5) / canvas->scale;
    const std::optional<Span> span = spanAt(y);
    if (span) paintSpan(canvas, row, *span, paint);
  }
}

template <typename SpanAt>
void fillShape(Canvas* canvas, double top, double bottom, draw::Rgb8 color, SpanAt spanAt) {
  blendShape(canvas, top, bottom, color, 1, spanAt);
}

}  // namespace jumpbot::sim
