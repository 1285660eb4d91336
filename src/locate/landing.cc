// The landing locator: grows the top face from beside the piece's foot and
// measures its widest rows.

#include "locate/landing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "locate/pixel.h"

namespace jumpbot {

namespace {

// Rows above and below the piece's point that the face may reach: the piece
// stands anywhere on a face, and a face is at most about 250 pixels deep.
constexpr std::int64_t kReach = 260;
// A pixel is of the face's colour when each channel lies this close to it.
// The sides differ from their top by 19 or more in the real game's white
// boxes, the reduction's ringing by a few.
constexpr double kFaceTolerance = 12;
// A pixel is of the piece when each channel lies this close to the piece's
// colour: wider than the piece locator's 20, for the shading of the real
// piece's edges.
constexpr double kPieceTolerance = 40;
// Pixels of the reduction's blend between the piece and what is around it.
constexpr std::int64_t kBlend = 3;
// The widest mark (a ring of another colour) that a row may cross between
// two stretches of the face's colour, and how much the crossings left and
// right of the face may differ: a ring is as wide on both sides.
constexpr std::int64_t kMaxMarkWidth = 48;
constexpr std::int64_t kMarkAsymmetry = 4;
// Rounds of growing across marks (one per ring).
constexpr int kMarkRounds = 4;
// The fewest samples beside the foot that must share the face's colour.
constexpr int kMinSamples = 3;
// The widest rows are those at most this much narrower than the widest:
// enough rows that the few more that a cylinder's top seems to keep its
// width below its middle, where its side's blend with the top passes for
// the top's colour sooner than the background's, move their middle little.
constexpr std::int64_t kWideRows = 4;
// The narrowest top face.
constexpr std::int64_t kMinWidth = 40;
// How far below its widest rows a face reaches, against its half width: a
// rhombus or ellipse seen from above at an angle (0.58 in the game).
constexpr double kMinDepthRatio = 0.3;
constexpr double kMaxDepthRatio = 0.9;

constexpr Rgb kPieceColor{54, 52, 92};

// The largest difference of the three channels.
std::int64_t distance(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// The R, G and B of the pixel at (x, y) of an 8-bit RGBA image, as getRGB
// reads them.
Rgb pixelAt(const Image& image, std::int64_t x, std::int64_t y) {
  const std::uint8_t* p = image.bytes.data() + (static_cast<std::size_t>(y * image.width + x) * 4);
  return {p[0], p[1], p[2]};
}

// The window of rows around the piece and what each pixel in it is.
class FaceMap {
 public:
  FaceMap(const Image& image, std::int64_t top, std::int64_t bottom, Rgb face)
      : image_(image), top_(top), rows_(bottom - top + 1), face_(face),
        inFace_(static_cast<std::size_t>(rows_ * image.width), 0) {}

  std::int64_t width() const { return image_.width; }
  std::int64_t top() const { return top_; }
  std::int64_t bottom() const { return top_ + rows_ - 1; }
  Rgb face() const { return face_; }

  Rgb pixel(std::int64_t x, std::int64_t y) const { return pixelAt(image_, x, y); }
  bool faceColored(std::int64_t x, std::int64_t y) const {
    return colorMatch(pixel(x, y), face_, kFaceTolerance);
  }
  bool piece(std::int64_t x, std::int64_t y) const {
    return colorMatch(pixel(x, y), kPieceColor, kPieceTolerance);
  }
  // The row's background, as the landing-point scan takes it.
  Rgb background(std::int64_t y) const { return pixel(image_.width - 10, y); }

  bool inFace(std::int64_t x, std::int64_t y) const { return inFace_[index(x, y)] != 0; }

  // Adds the face-coloured pixels 4-connected to (x, y) to the face.
  void grow(std::int64_t x, std::int64_t y) {
    if (inFace(x, y) || !faceColored(x, y)) return;
    stack_.clear();
    inFace_[index(x, y)] = 1;
    stack_.push_back(index(x, y));
    while (!stack_.empty()) {
      const std::size_t i = stack_.back();
      stack_.pop_back();
      const auto w = static_cast<std::size_t>(image_.width);
      const std::int64_t px = static_cast<std::int64_t>(i % w);
      const std::int64_t py = top_ + static_cast<std::int64_t>(i / w);
      visit(px - 1, py);
      visit(px + 1, py);
      visit(px, py - 1);
      visit(px, py + 1);
    }
  }

 private:
  std::size_t index(std::int64_t x, std::int64_t y) const {
    return static_cast<std::size_t>((y - top_) * image_.width + x);
  }
  void visit(std::int64_t x, std::int64_t y) {
    if (x < 0 || x >= image_.width || y < top_ || y > bottom()) return;
    const std::size_t i = index(x, y);
    if (inFace_[i] != 0 || !faceColored(x, y)) return;
    inFace_[i] = 1;
    stack_.push_back(i);
  }

  const Image& image_;
  std::int64_t top_;
  std::int64_t rows_;
  Rgb face_;
  std::vector<std::uint8_t> inFace_;
  std::vector<std::size_t> stack_;
};

// The face's extent in one row: its first and last pixel, and how far the
// piece next to either end reaches out (the face may go on under it).
struct RowSpan {
  bool any = false;
  std::int64_t left = 0;
  std::int64_t right = 0;
  std::int64_t hiddenLeft = 0;   // leftmost column the face may reach under the piece
  std::int64_t hiddenRight = 0;  // rightmost
};

// How far the piece next to column `from` reaches in direction `step`
// (-1 or +1): the last piece column of a run that starts within kBlend
// pixels of `from`, or `from` when there is none.
std::int64_t pieceReach(const FaceMap& map, std::int64_t y, std::int64_t from, int step) {
  std::int64_t reach = from;
  std::int64_t gap = 0;
  for (std::int64_t x = from + step; x >= 0 && x < map.width() && gap <= kBlend; x += step) {
    if (map.piece(x, y)) {
      reach = x;
      gap = 0;
    } else {
      ++gap;
    }
  }
  return reach;
}

// The face's edge in a row past `end`, its last pixel of the face's colour,
// in direction `step`: `end` moved by the face's share of the blended
// pixels up to what lies beyond the blend, each pixel's share told by where
// its colour lies between the two, rounded. A box's corner thins out to a
// point, which the face's colour alone leaves a few pixels short.
std::int64_t edgeOf(const FaceMap& map, std::int64_t y, std::int64_t end, int step) {
  const std::int64_t beyond = end + step * (kBlend + 1);
  if (beyond < 0 || beyond >= map.width()) return end;
  const Rgb outside = map.pixel(beyond, y);
  const std::int64_t contrast = distance(map.face(), outside);
  if (contrast <= kFaceTolerance) return end;
  double share = 0;
  for (std::int64_t x = end + step; x != beyond; x += step) {
    const double part = static_cast<double>(distance(map.pixel(x, y), outside)) /
                        static_cast<double>(contrast);
    share += std::clamp(part, 0.0, 1.0);
  }
  return end + step * static_cast<std::int64_t>(std::lround(share));
}

RowSpan spanOf(const FaceMap& map, std::int64_t y) {
  RowSpan span;
  for (std::int64_t x = 0; x < map.width(); ++x) {
    if (!map.inFace(x, y)) continue;
    if (!span.any) span.left = x;
    span.any = true;
    span.right = x;
  }
  if (span.any) {
    span.hiddenLeft = pieceReach(map, y, span.left, -1);
    span.hiddenRight = pieceReach(map, y, span.right, +1);
  }
  return span;
}

// The first pixel of the face's colour past a mark (or the piece) that
// starts next to column `from` in direction `step`, or -1: the mark is at
// most kMaxMarkWidth wide and holds none of the row's background.
std::int64_t pastMark(const FaceMap& map, std::int64_t y, std::int64_t from, int step) {
  const Rgb background = map.background(y);
  for (std::int64_t x = from + step, width = 0; x >= 0 && x < map.width() && width <= kMaxMarkWidth;
       x += step, ++width) {
    if (map.faceColored(x, y)) return width > 0 ? x : -1;
    if (colorMatch(map.pixel(x, y), background, kFaceTolerance)) return -1;
  }
  return -1;
}

// Grows the face across marks that the rows cross at equal widths on both
// sides; true when it grew.
bool growAcrossMarks(FaceMap& map) {
  bool grew = false;
  for (std::int64_t y = map.top(); y <= map.bottom(); ++y) {
    const RowSpan span = spanOf(map, y);
    if (!span.any) continue;
    const std::int64_t left = pastMark(map, y, span.left, -1);
    const std::int64_t right = pastMark(map, y, span.right, +1);
    if (left < 0 || right < 0) continue;
    if (std::abs((span.left - left) - (right - span.right)) > kMarkAsymmetry) continue;
    if (map.inFace(left, y) && map.inFace(right, y)) continue;
    map.grow(left, y);
    map.grow(right, y);
    grew = true;
  }
  return grew;
}

// The face's colour, from samples around the piece's foot (50 pixels wide
// and 16 high) that are neither the piece nor the row's background; the
// samples of that colour are put in *seeds.
std::optional<Rgb> faceColor(const Image& image, Point piece, std::vector<Point>* seeds) {
  std::vector<Point> samples;
  for (const std::int64_t d : {12, 14, 16, 18}) samples.push_back({piece.x, piece.y + d});
  for (const std::int64_t dx : {32, 36, 40}) {
    for (const std::int64_t dy : {-8, -4, 0, 4}) {
      samples.push_back({piece.x - dx, piece.y + dy});
      samples.push_back({piece.x + dx, piece.y + dy});
    }
  }
  const auto at = [&](Point p) { return pixelAt(image, p.x, p.y); };
  std::vector<Point> inside;
  for (const Point& p : samples) {
    if (p.x < 0 || p.x >= image.width || p.y < 0 || p.y >= image.height) continue;
    if (colorMatch(at(p), kPieceColor, kPieceTolerance)) continue;
    if (colorMatch(at(p), at({image.width - 10, p.y}), kFaceTolerance)) continue;  // the background
    inside.push_back(p);
  }
  // Of the colours that enough samples share, the lightest: in the game's
  // lighting a top is lighter than its sides and the shadows on it.
  std::int64_t lightest = -1;
  Rgb color;
  for (const Point& p : inside) {
    const int count = static_cast<int>(std::count_if(
        inside.begin(), inside.end(), [&](Point q) { return colorMatch(at(p), at(q), kFaceTolerance); }));
    const Rgb c = at(p);
    if (count >= kMinSamples && c[0] + c[1] + c[2] > lightest) {
      lightest = c[0] + c[1] + c[2];
      color = c;
    }
  }
  if (lightest < 0) return std::nullopt;
  for (const Point& p : inside) {
    if (colorMatch(at(p), color, kFaceTolerance)) seeds->push_back(p);
  }
  return color;
}

}  // namespace

std::optional<LandingFace> findLandingFace(const Image& image, Point piece) {
  if (image.model != PixelModel::kRGBA8Premultiplied && image.model != PixelModel::kRGBA8) {
    return std::nullopt;
  }
  if (image.width < 20 || piece.x < 0 || piece.x >= image.width || piece.y < 0 ||
      piece.y >= image.height ||
      image.bytes.size() != static_cast<std::size_t>(image.width * image.height * 4)) {
    return std::nullopt;
  }
  std::vector<Point> seeds;
  const std::optional<Rgb> face = faceColor(image, piece, &seeds);
  if (!face) return std::nullopt;

  const std::int64_t top = std::max<std::int64_t>(0, piece.y - kReach);
  const std::int64_t bottom = std::min<std::int64_t>(image.height - 1, piece.y + kReach);
  FaceMap map(image, top, bottom, *face);
  if (colorMatch(map.background(piece.y), *face, kFaceTolerance)) return std::nullopt;
  for (const Point& seed : seeds) map.grow(seed.x, seed.y);
  for (int round = 0; round < kMarkRounds && growAcrossMarks(map); ++round) {
  }

  std::vector<RowSpan> spans;
  spans.reserve(static_cast<std::size_t>(bottom - top + 1));
  std::int64_t first = -1;
  std::int64_t last = -1;
  std::int64_t widest = 0;
  for (std::int64_t y = top; y <= bottom; ++y) {
    spans.push_back(spanOf(map, y));
    const RowSpan& span = spans.back();
    if (!span.any) continue;
    // A face that runs off the screen or out of the window is not one top.
    if (span.left == 0 || span.right == image.width - 1 || y == top || y == bottom) {
      return std::nullopt;
    }
    if (first < 0) first = y;
    last = y;
    widest = std::max(widest, span.right - span.left + 1);
  }
  if (widest < kMinWidth) return std::nullopt;

  const auto spanAt = [&](std::int64_t y) -> const RowSpan& {
    return spans[static_cast<std::size_t>(y - top)];
  };
  std::int64_t firstWide = -1;
  std::int64_t lastWide = -1;
  for (std::int64_t y = first; y <= last; ++y) {
    const RowSpan& span = spanAt(y);
    if (!span.any) continue;
    // A row whose ends the piece may hide could be wider than it shows.
    if (span.hiddenRight - span.hiddenLeft + 1 >= widest - kWideRows &&
        (span.hiddenLeft != span.left || span.hiddenRight != span.right)) {
      return std::nullopt;
    }
    if (span.right - span.left + 1 >= widest - kWideRows) {
      if (firstWide < 0) firstWide = y;
      lastWide = y;
    }
  }
  LandingFace result;
  const std::int64_t middle = (firstWide + lastWide) / 2;
  result.left = {image.width, middle};
  result.right = {-1, middle};
  // The outermost ends of the rows within a pixel of the widest, each moved
  // out by the face's share of its blend.
  for (std::int64_t y = firstWide; y <= lastWide; ++y) {
    const RowSpan& span = spanAt(y);
    if (!span.any || span.right - span.left + 1 < widest - 1) continue;
    const std::int64_t left =
        span.hiddenLeft == span.left ? edgeOf(map, y, span.left, -1) : span.left;
    const std::int64_t right =
        span.hiddenRight == span.right ? edgeOf(map, y, span.right, +1) : span.right;
    result.left.x = std::min(result.left.x, left);
    result.right.x = std::max(result.right.x, right);
  }
  result.centre = {(result.left.x + result.right.x) / 2, middle};

  // A top face reaches below its widest rows by about half its width, and
  // its front lies below its centre.
  const double halfWidth = static_cast<double>(result.right.x - result.left.x) / 2;
  const double depth = static_cast<double>(last - middle);
  if (depth < kMinDepthRatio * halfWidth || depth > kMaxDepthRatio * halfWidth) {
    return std::nullopt;
  }
  const RowSpan& front = spanAt(last);
  if (front.hiddenLeft == front.left && front.hiddenRight == front.right &&
      std::abs(front.left + front.right - 2 * result.centre.x) > halfWidth / 4 + 2) {
    return std::nullopt;
  }
  return result;
}

}  // namespace jumpbot
