// Drawing into a frame: spans, shapes, polygons and hulls in the 720-wide scale.
#include "phone-sim/render/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace jumpbot::sim {

namespace {

// The background's colours at the top and the bottom of the screen. Every
// channel stays at 200 or more, far from the piece and the platforms.
constexpr draw::Rgb8 kSkyTop{206, 222, 246};
constexpr draw::Rgb8 kSkyBottom{250, 232, 210};

// Does no bounds check: x and y must already lie inside the image, as paintSpan's clipping
// ensures.
void setPixel(Image* image, std::int64_t x, std::int64_t y, draw::Rgb8 color) {
  const auto i = static_cast<std::size_t>((y * image->width + x) * 4);
  image->bytes[i] = static_cast<std::uint8_t>(color[0]);
  image->bytes[i + 1] = static_cast<std::uint8_t>(color[1]);
  image->bytes[i + 2] = static_cast<std::uint8_t>(color[2]);
  image->bytes[i + 3] = 255;
}

// The cross product of (b - a) and (c - a): positive when a, b, c turn
// counter-clockwise in a y-up frame.
double cross(Vec a, Vec b, Vec c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

}  // namespace

// The scale comes from the width alone, so a 1080-wide image has 1.5 pixels to a unit in both
// directions, and its height only decides how many units are visible.
Canvas makeCanvas(int width, int height) {
  Canvas canvas;
  canvas.scale = static_cast<double>(width) / 720;
  canvas.image.model = PixelModel::kRGBA8;
  canvas.image.width = width;
  canvas.image.height = height;
  canvas.image.bytes.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (std::int64_t y = 0; y < height; ++y) {
    // The blend is taken at the row's centre. With two rows t is 0.25 and 0.75, so red, going from
    // 206 to 250, becomes 217 and 239.
    const double t = (static_cast<double>(y) + 0.5) / static_cast<double>(height);
    draw::Rgb8 color;
    for (std::size_t k = 0; k < color.size(); ++k) {
      const double value = static_cast<double>(kSkyTop[k]) +
                           t * static_cast<double>(kSkyBottom[k] - kSkyTop[k]);
      color[k] = static_cast<std::uint8_t>(std::lround(value));
    }
    // The row's first pixel, then copies of it.
    setPixel(&canvas.image, 0, y, color);
    std::uint8_t* row = canvas.image.bytes.data() + static_cast<std::size_t>(y * width * 4);
    for (std::int64_t x = 1; x < width; ++x) std::copy(row, row + 4, row + x * 4);
  }
  return canvas;
}

// For a translucent paint, works out the result for each channel and each possible value
// underneath, so that painting is a table lookup. Colour 0 at opacity 0.3 over 200 gives 140. An
// opaque paint returns before the table is filled, and paintSpan does not read it then. The
// opacity must not be negative, or results could leave the byte range.
Paint makePaint(draw::Rgb8 color, double opacity) {
  Paint paint;
  paint.color = color;
  paint.opacity = opacity;
  if (opacity >= 1) return paint;
  for (std::size_t k = 0; k < 3; ++k) {
    for (std::size_t u = 0; u < 256; ++u) {
      const auto under = static_cast<double>(u);
      paint.mixed[k][u] = static_cast<std::uint8_t>(
          std::lround(under + (static_cast<double>(color[k]) - under) * opacity));
    }
  }
  return paint;
}

void paintSpan(Canvas* canvas, std::int64_t row, Span span, const Paint& paint) {
  if (row < 0 || row >= canvas->image.height) return;
  // Columns whose centre (i + 0.5) / scale lies in the span.
  const double first = std::ceil(span.left * canvas->scale - 0.5);
  // At scale 1.5 the span 2 to 4 covers columns 3 to 5, and one from 4 to 6 starts at column 6.
  // Spans that meet thus share no column unless the edge falls exactly on a pixel centre, which
  // matters for translucent paint.
  const double last = std::floor(span.right * canvas->scale - 0.5);
  const auto width = static_cast<double>(canvas->image.width);
  // Put as a negation so that a NaN edge is rejected too. Clipping is done in double because
  // converting an out-of-range double to an integer is undefined.
  if (!(first <= last) || last < 0 || first > width - 1) return;
  const auto from = static_cast<std::int64_t>(std::max(first, 0.0));
  const auto to = static_cast<std::int64_t>(std::min(last, width - 1));
  if (paint.opacity >= 1) {
    for (std::int64_t x = from; x <= to; ++x) setPixel(&canvas->image, x, row, paint.color);
    return;
  }
  // Blends the three colour channels in place and leaves alpha as it is.
  std::uint8_t* pixel =
      canvas->image.bytes.data() + static_cast<std::size_t>((row * canvas->image.width + from) * 4);
  for (std::int64_t x = from; x <= to; ++x, pixel += 4) {
    for (std::size_t k = 0; k < 3; ++k) pixel[k] = paint.mixed[k][pixel[k]];
  }
}

// Builds the paint anew on each call; for many translucent rows, one makePaint shared by paintSpan
// calls avoids refilling the table.
void fillSpan(Canvas* canvas, std::int64_t row, Span span, draw::Rgb8 color, double opacity) {
  paintSpan(canvas, row, span, makePaint(color, opacity));
}

// Applies paintSpan's centre rule to rows: at scale 1, top 10 and bottom 12 give rows 10 and 11. A
// range that is empty or off the image comes back as a default RowRange.
RowRange rowsBetween(const Canvas& canvas, double top, double bottom) {
  const double first = std::ceil(top * canvas.scale - 0.5);
  const double last = std::floor(bottom * canvas.scale - 0.5);
  const auto height = static_cast<double>(canvas.image.height);
  RowRange rows;
  if (!(first <= last) || last < 0 || first > height - 1) return rows;
  rows.first = static_cast<std::int64_t>(std::max(first, 0.0));
  rows.last = static_cast<std::int64_t>(std::min(last, height - 1));
  return rows;
}

void fillRect(Canvas* canvas, double left, double top, double right, double bottom,
              draw::Rgb8 color) {
  fillShape(canvas, top, bottom, color, [&](double) { return std::optional<Span>(Span{left, right}); });
}

// Gives the extent from the leftmost to the rightmost crossing at height y, which is the exact
// cross-section of a convex polygon; a gap in a concave one would be covered. The modulo closes
// the outline.
std::optional<Span> polygonSpan(const std::vector<Vec>& corners, double y) {
  bool hit = false;
  Span span;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Vec a = corners[i];
    const Vec b = corners[(i + 1) % corners.size()];
    if (y < std::min(a.y, b.y) || y > std::max(a.y, b.y)) continue;
    double lo;
    double hi;
    // A level edge counts with its full length, and handling it apart avoids a division by zero
    // below.
    if (a.y == b.y) {
      lo = std::min(a.x, b.x);
      hi = std::max(a.x, b.x);
    } else {
      lo = hi = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
    }
    if (!hit) {
      span = {lo, hi};
      hit = true;
    } else {
      span.left = std::min(span.left, lo);
      span.right = std::max(span.right, hi);
    }
  }
  if (!hit) return std::nullopt;
  return span;
}

std::vector<Vec> convexHull(std::vector<Vec> points) {
  // Andrew's monotone chain: the lower and the upper chain of the points
  // sorted by x, then y.
  std::sort(points.begin(), points.end(),
            [](Vec a, Vec b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // One or two points have no area to enclose and come back sorted.
  if (points.size() < 3) return points;
  std::vector<Vec> hull(2 * points.size());
  std::size_t k = 0;
  // A point that makes no strict counter-clockwise turn is popped, which also drops duplicates and
  // points in the middle of an edge.
  for (const Vec& p : points) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  // Keeps the upper chain from popping the lower one, whose last point is where the upper chain
  // starts.
  const std::size_t lower = k + 1;
  for (std::size_t i = points.size() - 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  // The upper chain ends on the very first point again, so that repeat is cut off: a unit square
  // leaves k at 5 and keeps 4 corners.
  hull.resize(k - 1);
  return hull;
}

// The corners lie on the ellipse, starting at its right end. The first is not repeated at the end,
// since polygonSpan closes the outline itself.
std::vector<Vec> ellipseCorners(Vec centre, double rx, double ry, int count) {
  std::vector<Vec> corners;
  corners.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double angle = 2 * std::numbers::pi * i / count;
    corners.push_back({centre.x + rx * std::cos(angle), centre.y + ry * std::sin(angle)});
  }
  return corners;
}

std::optional<Span> ellipseSpan(Vec centre, double rx, double ry, double y) {
  // The height as a fraction of ry, which must not be zero. At v = 0.6 the half width is 0.8 rx;
  // rejecting values beyond 1 keeps the square root's argument from going negative.
  const double v = (y - centre.y) / ry;
  if (v < -1 || v > 1) return std::nullopt;
  const double half = rx * std::sqrt(1 - v * v);
  return Span{centre.x - half, centre.x + half};
}

}  // namespace jumpbot::sim
