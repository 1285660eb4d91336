// The piece and landing locators: the row scans, by mask or pixel by pixel, and the selections.
#include "locate/locate.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

#include "locate/pixel.h"
#include "locate/press.h"
#include "locate/row_mask.h"
#include "locate/scan.h"
#include "locate/texts.h"

namespace jumpbot {

namespace {

// The piece's reference colour and how closely a pixel must match it.
constexpr Rgb jumpCubeColor{54, 52, 92};
constexpr std::int64_t kPieceTolerance = 20;
constexpr std::int64_t kPieceMinLength = 31;

// How closely a pixel must match its row's background to count as one.
constexpr std::int64_t kBackgroundTolerance = 10;
constexpr std::int64_t kLandingMinLength = 36;
// How far from the row's right edge the background is sampled.
constexpr std::int64_t kBackgroundSampleInset = 10;
// Runs centred this close to the piece's column are the piece itself.
constexpr std::int64_t kPieceBand = 20;
// A later landing run is taken only if it lies fewer rows below the choice.
constexpr std::int64_t kRowWindow = 6;

// Runs are recorded only right of this column.
constexpr std::int64_t kLeftMargin = 10;

// The skipped band's last row on a screen at most kLayoutHeight rows high.
constexpr std::int64_t kRowLimit = 200;
// The height of the game's layout, which it centres on taller screens.
constexpr std::int64_t kLayoutHeight = 1280;

// Whether the scans may read `image` through match masks: the 8-bit RGBA
// models, whose getRGB is the stored R, G and B bytes.
bool readsAsRgba8(const Image& image) {
  return image.model == PixelModel::kRGBA8Premultiplied || image.model == PixelModel::kRGBA8;
}

// What a scan looks for in each row: runs of pixels that match a colour, or
// runs of pixels that differ from it.
struct RunRule {
  Rgb reference;        // the colour, unless sampled
  bool sampled;         // the colour is each row's pixel at width - kBackgroundSampleInset
  std::int64_t tolerance;  // colorMatch's: channels differ by less than this
  bool differing;       // runs are of the pixels that do not match
};

constexpr RunRule kPieceRule{jumpCubeColor, false, kPieceTolerance, false};
constexpr RunRule kLandingRule{{0, 0, 0}, true, kBackgroundTolerance, true};

// Calls emit(x, y, line) for every pixel x of row y that closes a run of
// `line` pixels under `rule` (line 0 when the pixel before it closed one
// too or it is the row's first), rows below rowLimit(image.height) top to
// bottom and left to right within a row, reading every pixel through
// getRGB and colorMatch. A run still open at the end of its row is not
// closed.
template <typename Emit>
void scanRowsPlain(const Image& image, const RunRule& rule, Emit&& emit) {
  const std::int64_t sampleX = image.width - kBackgroundSampleInset;
  const auto tolerance = static_cast<double>(rule.tolerance);
  std::vector<Rgb> row;
  for (std::int64_t y = rowLimit(image.height) + 1; y < image.height; ++y) {
    readRowRgb(image, y, &row);
    const Rgb reference = rule.sampled ? row[static_cast<std::size_t>(sampleX)] : rule.reference;
    std::int64_t line = 0;
    for (std::int64_t x = 0; x < image.width; ++x) {
      if (colorMatch(row[static_cast<std::size_t>(x)], reference, tolerance) != rule.differing) {
        ++line;
        continue;
      }
      emit(x, y, line);
      line = 0;
    }
  }
}

const std::uint8_t* rgbaRow(const Image& image, std::int64_t y) {
  return image.bytes.data() +
         static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 4;
}

// scanRowsPlain of an 8-bit RGBA image, through a match mask of each row:
// emit is called for the runs of one pixel or more alone, the same runs in
// the same order.
template <typename Emit>
void scanRowsByMask(const Image& image, const RunRule& rule, Emit&& emit) {
  const auto width = static_cast<std::size_t>(image.width);
  const std::size_t words = maskWords(width);
  // Differences are whole numbers, so "less than the tolerance" is "at
  // most one less". Alpha is not compared.
  const auto most = static_cast<std::uint8_t>(rule.tolerance - 1);
  const std::array<std::uint8_t, 4> maxDifference{most, most, most, 255};
  std::array<std::uint8_t, 4> reference{static_cast<std::uint8_t>(rule.reference[0]),
                                        static_cast<std::uint8_t>(rule.reference[1]),
                                        static_cast<std::uint8_t>(rule.reference[2]), 0};
  const std::size_t sampleX = width - kBackgroundSampleInset;
  std::vector<std::uint64_t> mask(words);
  for (std::int64_t y = rowLimit(image.height) + 1; y < image.height; ++y) {
    const std::uint8_t* row = rgbaRow(image, y);
    if (rule.sampled) std::copy_n(row + 4 * sampleX, 4, reference.begin());
    matchMaskRgba8(row, width, reference, maxDifference, mask.data());
    if (rule.differing) {
      // The runs are of the clear bits; those beyond the width stay clear.
      for (std::size_t i = 0; i < words; ++i) mask[i] = ~mask[i];
      if (width % 64 != 0) mask[words - 1] &= (std::uint64_t{1} << (width % 64)) - 1;
    }
    forEachClosedRun(mask.data(), width, [&](std::size_t start, std::size_t end) {
      emit(static_cast<std::int64_t>(end), y, static_cast<std::int64_t>(end - start));
    });
  }
}

// The scan of `image` under `rule`, as scanRowsPlain gives it; kFastest
// reads the 8-bit RGBA models through masks. An image too narrow to hold
// the sampled column has no runs.
template <typename Emit>
void scanRows(const Image& image, const RunRule& rule, ScanPath path, Emit&& emit) {
  if (rule.sampled && image.width < kBackgroundSampleInset) return;
  if (path == ScanPath::kFastest && readsAsRgba8(image)) {
    scanRowsByMask(image, rule, emit);
  } else {
    scanRowsPlain(image, rule, emit);
  }
}

// Whether the piece run of `line` pixels that column x closes counts: it
// starts right of the margin and is long enough.
bool pieceRunCounts(std::int64_t x, std::int64_t line) {
  return x - line > kLeftMargin && line >= kPieceMinLength;
}

// Whether the landing run of `line` pixels that column x closes may be the
// landing point wherever the piece is: it starts right of the margin and is
// long enough.
bool landingRunCounts(std::int64_t x, std::int64_t line) {
  return x - line > kLeftMargin && line >= kLandingMinLength;
}

// Whether a run centred at column c lies outside the piece's band.
bool outsidePieceBand(Point jumpCube, std::int64_t c) {
  // c < jx - 20 or c > jx + 20, written so that no piece position can
  // overflow (c lies inside the image).
  return jumpCube.x > c + kPieceBand || jumpCube.x < c - kPieceBand;
}

}  // namespace

std::int64_t rowLimit(std::int64_t height) {
  if (height <= kLayoutHeight) return kRowLimit;
  return kRowLimit + (height - kLayoutHeight) / 2;
}

std::vector<PieceRun> scanPieceRuns(const Image& image, ScanPath path) {
  std::vector<PieceRun> points;
  scanRows(image, kPieceRule, path, [&](std::int64_t x, std::int64_t y, std::int64_t line) {
    if (pieceRunCounts(x, line)) points.push_back(PieceRun{x - line / 2, y, line});
  });
  return points;
}

std::vector<PieceRun> scanPieceRuns(const Image& image) {
  return scanPieceRuns(image, ScanPath::kFastest);
}

PieceRun selectPieceRun(const std::vector<PieceRun>& points) {
  PieceRun best;
  for (const PieceRun& run : points) {
    if (run.length > best.length) best = run;
  }
  return best;
}

std::optional<Point> findJumpCube(const Image& image) {
  const PieceRun best = selectPieceRun(scanPieceRuns(image));
  // Every recorded run is centred at column 27 or later, so x 0 means that
  // there was no run at all.
  if (best.x == 0) return std::nullopt;
  return Point{best.x, best.y};
}

std::vector<LandingRun> scanLandingRuns(const Image& image, Point jumpCube, ScanPath path) {
  std::vector<LandingRun> possible;
  scanRows(image, kLandingRule, path, [&](std::int64_t x, std::int64_t y, std::int64_t line) {
    if (!landingRunCounts(x, line)) return;
    const std::int64_t c = x - line / 2;
    if (outsidePieceBand(jumpCube, c)) possible.push_back(LandingRun{c, y, line, x});
  });
  return possible;
}

std::vector<LandingRun> scanLandingRuns(const Image& image, Point jumpCube) {
  return scanLandingRuns(image, jumpCube, ScanPath::kFastest);
}

LandingRun selectLandingRun(const std::vector<LandingRun>& possible) {
  // findTarget asks only when there are candidates.
  assert(!possible.empty());
  LandingRun target = possible.front();
  for (const LandingRun& run : possible) {
    if (run.endX > target.endX && run.y - target.y < kRowWindow) target = run;
  }
  return target;
}

std::optional<Point> findTarget(const Image& image, Point jumpCube) {
  const std::vector<LandingRun> possible = scanLandingRuns(image, jumpCube);
  if (possible.empty()) return std::nullopt;
  const LandingRun target = selectLandingRun(possible);
  return Point{target.x, target.y};
}

JumpLocation locateJump(const Image& image) {
  const std::optional<Point> jumpCube = findJumpCube(image);
  if (!jumpCube) return {std::nullopt, kNoJumpCubeText};
  const std::optional<Point> target = findTarget(image, *jumpCube);
  if (!target) return {std::nullopt, kNoTargetText};
  return {JumpPoints{*jumpCube, *target}, {}};
}

std::int64_t locateJumpBytes(std::int64_t width, std::int64_t height) {
  if (width <= 0) return 0;
  const std::int64_t rows = std::max<std::int64_t>(height - (rowLimit(height) + 1), 0);
  // A run and the pixel that closes it take at least its least length + 1
  // columns of a row.
  const std::int64_t pieceRuns = width / (kPieceMinLength + 1) * std::int64_t{sizeof(PieceRun)};
  const std::int64_t landingRuns =
      width / (kLandingMinLength + 1) * std::int64_t{sizeof(LandingRun)};
  // A growing list holds less than twice its runs, and while it moves
  // them, its old storage besides: less than three times its runs.
  const std::int64_t lists = 3 * rows * std::max(pieceRuns, landingRuns);
  // The one row buffer of a scan: its match mask, or its row of colours.
  const std::int64_t mask =
      static_cast<std::int64_t>(maskWords(static_cast<std::size_t>(width)) *
                                sizeof(std::uint64_t));
  const std::int64_t colours = width * std::int64_t{sizeof(Rgb)};
  return lists + std::max(mask, colours);
}

std::string jumpLine(const JumpLocation& location, double ratio) {
  if (!location.points) return std::string(location.notFound);
  const JumpPoints& points = *location.points;
  return pressLine(points.jumpCube, points.target,
                   pressMilliseconds(points.jumpCube, points.target, ratio));
}

bool isJumpLine(std::string_view message) {
  return message == kNoJumpCubeText || message == kNoTargetText || isPressLine(message);
}

}  // namespace jumpbot
