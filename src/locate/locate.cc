#include "locate/locate.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

#include "locate/pixel.h"
#include "locate/press.h"
#include "locate/row_mask.h"
#include "locate/texts.h"

namespace jumpbot {

namespace {

// The piece's reference colour and how closely a pixel must match it.
constexpr Rgb jumpCubeColor{54, 52, 92};
constexpr double kPieceTolerance = 20;
constexpr std::int64_t kPieceMinLength = 31;

// How closely a pixel must match its row's background to count as one.
constexpr double kBackgroundTolerance = 10;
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

// The largest channel difference that still matches at the two
// tolerances: differences are whole numbers, so "less than 20" is "at most
// 19". Alpha is not compared.
constexpr std::array<std::uint8_t, 4> kPieceMaxDifference{19, 19, 19, 255};
constexpr std::array<std::uint8_t, 4> kBackgroundMaxDifference{9, 9, 9, 255};
constexpr std::array<std::uint8_t, 4> kPieceReference{
    static_cast<std::uint8_t>(jumpCubeColor[0]), static_cast<std::uint8_t>(jumpCubeColor[1]),
    static_cast<std::uint8_t>(jumpCubeColor[2]), 0};

// Whether the scans may read `image` through match masks: the 8-bit RGBA
// models, whose getRGB is the stored R, G and B bytes.
bool readsAsRgba8(const Image& image) {
  return image.model == PixelModel::kRGBA8Premultiplied || image.model == PixelModel::kRGBA8;
}

// Whether the piece run of `line` pixels that column x closes counts: it
// starts right of the margin and is long enough.
bool pieceRunCounts(std::int64_t x, std::int64_t line) {
  return x - line > kLeftMargin && line >= kPieceMinLength;
}

// Appends to `points` the piece run of `line` pixels that column x of row y
// closes, when it counts.
void recordPieceRun(std::vector<PieceRun>& points, std::int64_t x, std::int64_t y,
                    std::int64_t line) {
  if (pieceRunCounts(x, line)) points.push_back(PieceRun{x - line / 2, y, line});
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

// Appends to `possible` the landing run of `line` pixels that column x of
// row y closes, when it counts and its centre lies outside the piece's
// band.
void recordLandingRun(std::vector<LandingRun>& possible, Point jumpCube, std::int64_t x,
                      std::int64_t y, std::int64_t line) {
  if (!landingRunCounts(x, line)) return;
  const std::int64_t c = x - line / 2;
  if (outsidePieceBand(jumpCube, c)) possible.push_back(LandingRun{c, y, line, x});
}

// selectLandingRun's choice, made one run at a time in scan order.
class LandingChoice {
 public:
  void consider(const LandingRun& run) {
    if (!target_ || (run.endX > target_->endX && run.y - target_->y < kRowWindow)) target_ = run;
  }
  const std::optional<LandingRun>& target() const { return target_; }

 private:
  std::optional<LandingRun> target_;
};

const std::uint8_t* rgbaRow(const Image& image, std::int64_t y) {
  return image.bytes.data() +
         static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 4;
}

std::vector<PieceRun> scanPieceRunsByMask(const Image& image) {
  std::vector<PieceRun> points;
  const auto width = static_cast<std::size_t>(image.width);
  std::vector<std::uint64_t> mask(maskWords(width));
  for (std::int64_t y = rowLimit(image.height) + 1; y < image.height; ++y) {
    matchMaskRgba8(rgbaRow(image, y), width, kPieceReference, kPieceMaxDifference, mask.data());
    forEachClosedRun(mask.data(), width, [&](std::size_t start, std::size_t end) {
      recordPieceRun(points, static_cast<std::int64_t>(end), y,
                     static_cast<std::int64_t>(end - start));
    });
  }
  return points;
}

// Sets `mask` (maskWords(width) words) to the pixels of the RGBA8 row `row`
// that differ from its background, the pixel at `sampleX`.
void differingMask(const std::uint8_t* row, std::size_t width, std::int64_t sampleX,
                   std::uint64_t* mask) {
  const std::uint8_t* sample = row + 4 * sampleX;
  matchMaskRgba8(row, width, {sample[0], sample[1], sample[2], sample[3]},
                 kBackgroundMaxDifference, mask);
  // Runs of pixels that differ from the background: the clear bits.
  const std::size_t words = maskWords(width);
  for (std::size_t i = 0; i < words; ++i) mask[i] = ~mask[i];
  if (width % 64 != 0) mask[words - 1] &= (std::uint64_t{1} << (width % 64)) - 1;
}

std::vector<LandingRun> scanLandingRunsByMask(const Image& image, Point jumpCube,
                                              std::int64_t sampleX) {
  std::vector<LandingRun> possible;
  const auto width = static_cast<std::size_t>(image.width);
  std::vector<std::uint64_t> mask(maskWords(width));
  for (std::int64_t y = rowLimit(image.height) + 1; y < image.height; ++y) {
    differingMask(rgbaRow(image, y), width, sampleX, mask.data());
    forEachClosedRun(mask.data(), width, [&](std::size_t start, std::size_t end) {
      recordLandingRun(possible, jumpCube, static_cast<std::int64_t>(end), y,
                       static_cast<std::int64_t>(end - start));
    });
  }
  return possible;
}

// Rows a unit of locateJumpByMask scans: a few dozen microseconds of work.
constexpr std::int64_t kBandRows = 64;
// What handing the bands to the pool allocates: the work's closure.
constexpr std::int64_t kHandOverBytes = 64;

// What one band of rows holds for both locators.
struct BandRuns {
  PieceRun piece;                   // its first longest piece run; length 0: none
  std::vector<LandingRun> landing;  // its landing runs, wherever the piece is
};

// Scans rows begin .. end - 1 of the RGBA8 `image` for both locators' runs,
// reading each row once for both. A landing run is kept whatever its
// distance from the piece, which is not known yet.
void scanBandByMask(const Image& image, std::int64_t begin, std::int64_t end, BandRuns& band) {
  const auto width = static_cast<std::size_t>(image.width);
  const bool sampled = image.width >= kBackgroundSampleInset;
  const std::int64_t sampleX = image.width - kBackgroundSampleInset;
  std::vector<std::uint64_t> piece(maskWords(width));
  std::vector<std::uint64_t> differing(maskWords(width));
  for (std::int64_t y = begin; y < end; ++y) {
    const std::uint8_t* row = rgbaRow(image, y);
    matchMaskRgba8(row, width, kPieceReference, kPieceMaxDifference, piece.data());
    forEachClosedRun(piece.data(), width, [&](std::size_t start, std::size_t close) {
      const auto x = static_cast<std::int64_t>(close);
      const auto line = static_cast<std::int64_t>(close - start);
      if (pieceRunCounts(x, line) && line > band.piece.length) {
        band.piece = PieceRun{x - line / 2, y, line};
      }
    });
    if (!sampled) continue;
    differingMask(row, width, sampleX, differing.data());
    forEachClosedRun(differing.data(), width, [&](std::size_t start, std::size_t close) {
      const auto x = static_cast<std::int64_t>(close);
      const auto line = static_cast<std::int64_t>(close - start);
      if (landingRunCounts(x, line)) band.landing.push_back(LandingRun{x - line / 2, y, line, x});
    });
  }
}

// The bands of rows that locateJumpByMask scans in an image `height` rows
// high: those below rowLimit(height), kBandRows at a time.
std::int64_t scannedBands(std::int64_t height) {
  const std::int64_t rows = height - (rowLimit(height) + 1);
  return rows > 0 ? (rows + kBandRows - 1) / kBandRows : 0;
}

// locateJump of an RGBA8 image: both locators' runs found in one pass over
// the rows, in bands spread over `pool`, then chosen in scan order as
// findJumpCube and findTarget choose them, so with the same result.
JumpLocation locateJumpByMask(const Image& image, ThreadPool& pool) {
  const std::int64_t first = rowLimit(image.height) + 1;
  std::vector<BandRuns> bands(static_cast<std::size_t>(scannedBands(image.height)));
  runUnits(pool, bands.size(), pool.jobHelpers(), [&](std::size_t k, unsigned) {
    const std::int64_t begin = first + static_cast<std::int64_t>(k) * kBandRows;
    scanBandByMask(image, begin, std::min(begin + kBandRows, image.height), bands[k]);
  });
  PieceRun best;
  for (const BandRuns& band : bands) {
    if (band.piece.length > best.length) best = band.piece;
  }
  // Every run counted is centred at column 27 or later (see findJumpCube).
  if (best.x == 0) return {std::nullopt, kNoJumpCubeText};
  const Point jumpCube{best.x, best.y};
  LandingChoice choice;
  for (const BandRuns& band : bands) {
    for (const LandingRun& run : band.landing) {
      if (outsidePieceBand(jumpCube, run.x)) choice.consider(run);
    }
  }
  if (!choice.target()) return {std::nullopt, kNoTargetText};
  return {JumpPoints{jumpCube, Point{choice.target()->x, choice.target()->y}}, {}};
}

}  // namespace

std::int64_t rowLimit(std::int64_t height) {
  if (height <= kLayoutHeight) return kRowLimit;
  return kRowLimit + (height - kLayoutHeight) / 2;
}

std::vector<PieceRun> scanPieceRuns(const Image& image, ScanPath path) {
  if (path == ScanPath::kFastest && readsAsRgba8(image)) return scanPieceRunsByMask(image);
  std::vector<PieceRun> points;
  const std::int64_t limit = rowLimit(image.height);
  std::vector<Rgb> row;
  // Rows up to the limit can never yield a run, so the scan begins below it.
  for (std::int64_t y = limit + 1; y < image.height; ++y) {
    readRowRgb(image, y, &row);
    std::int64_t line = 0;
    for (std::int64_t x = 0; x < image.width; ++x) {
      if (colorMatch(row[static_cast<std::size_t>(x)], jumpCubeColor, kPieceTolerance)) {
        ++line;
        continue;
      }
      recordPieceRun(points, x, y, line);
      line = 0;
    }
    // A run still open here touches the right edge and is dropped.
  }
  return points;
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
  if (image.width < kBackgroundSampleInset) return possible;
  const std::int64_t sampleX = image.width - kBackgroundSampleInset;
  if (path == ScanPath::kFastest && readsAsRgba8(image)) {
    return scanLandingRunsByMask(image, jumpCube, sampleX);
  }
  const std::int64_t limit = rowLimit(image.height);
  std::vector<Rgb> row;
  // Rows up to the limit can never yield a run, so the scan begins below it.
  for (std::int64_t y = limit + 1; y < image.height; ++y) {
    readRowRgb(image, y, &row);
    const Rgb bgColor = row[static_cast<std::size_t>(sampleX)];
    std::int64_t line = 0;
    for (std::int64_t x = 0; x < image.width; ++x) {
      if (!colorMatch(row[static_cast<std::size_t>(x)], bgColor, kBackgroundTolerance)) {
        ++line;
        continue;
      }
      recordLandingRun(possible, jumpCube, x, y, line);
      line = 0;
    }
    // A run still open here touches the right edge and is dropped.
  }
  return possible;
}

LandingRun selectLandingRun(const std::vector<LandingRun>& possible) {
  // findTarget asks only when there are candidates.
  assert(!possible.empty());
  LandingChoice choice;
  for (const LandingRun& run : possible) choice.consider(run);
  return *choice.target();
}

std::optional<Point> findTarget(const Image& image, Point jumpCube) {
  const std::vector<LandingRun> possible = scanLandingRuns(image, jumpCube);
  if (possible.empty()) return std::nullopt;
  const LandingRun target = selectLandingRun(possible);
  return Point{target.x, target.y};
}

std::int64_t locateJumpBytes(std::int64_t width, std::int64_t height) {
  // A run and the pixel that closes it take at least its least length + 1
  // columns of a row.
  const std::int64_t pieceRuns = width / (kPieceMinLength + 1) * std::int64_t{sizeof(PieceRun)};
  const std::int64_t landingRuns =
      width / (kLandingMinLength + 1) * std::int64_t{sizeof(LandingRun)};
  // A growing list holds less than twice its runs, and while it moves
  // them, its old storage besides; the bands' landing lists, which keep
  // the runs near the piece too, hold no more than a row's most runs a
  // row between them.
  const std::int64_t lists = 3 * height * std::max(pieceRuns, landingRuns);
  // The bands, each with two masks while it is scanned, or one row of
  // colours.
  const std::int64_t masks = 2 * static_cast<std::int64_t>(maskWords(static_cast<std::size_t>(
                                     std::max<std::int64_t>(width, 0)))) *
                             std::int64_t{sizeof(std::uint64_t)};
  const std::int64_t bands =
      scannedBands(height) * (std::int64_t{sizeof(BandRuns)} + masks) + kHandOverBytes;
  return lists + std::max(bands, width * std::int64_t{sizeof(Rgb)});
}

JumpLocation locateJump(const Image& image, ThreadPool& pool) {
  if (readsAsRgba8(image)) return locateJumpByMask(image, pool);
  const std::optional<Point> jumpCube = findJumpCube(image);
  if (!jumpCube) return {std::nullopt, kNoJumpCubeText};
  const std::optional<Point> target = findTarget(image, *jumpCube);
  if (!target) return {std::nullopt, kNoTargetText};
  return {JumpPoints{*jumpCube, *target}, {}};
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
