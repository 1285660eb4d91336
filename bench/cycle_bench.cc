// Timings of one jump cycle's screen analysis, stage by stage and as a whole,
// on a generated phone-sized screenshot.
//
// The screenshot is drawn once per process: a 1080 x 2340 game-like scene
// (a vertical background gradient, a score, flat-coloured platforms and the
// piece) with a few levels of per-pixel noise in every channel, encoded as
// 8-bit truecolour with alpha at libspng's default compression, so that the
// file has about the size of a real phone screenshot. It is written as
// "jump.png" into a temporary directory, which is removed at the end.

#include <benchmark/benchmark.h>
#include <spng.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "analysis/image.h"
#include "analysis/locate.h"
#include "analysis/png_decode.h"
#include "analysis/png_encode.h"
#include "analysis/prepare.h"
#include "analysis/resample.h"
#include "base/point.h"
#include "platform/fs.h"
#include "platform/status.h"
#include "testing/environment.h"
#include "testing/files.h"

namespace jumpbot {
namespace {

constexpr std::int64_t kShotWidth = 1080;
constexpr std::int64_t kShotHeight = 2340;
constexpr std::int64_t kReducedWidth = 720;
constexpr std::int64_t kReducedHeight = 1560;

// Noise: each channel of each pixel is moved, with a chance of
// kNoiseChance in 256, by 1 to kNoiseLevels levels up or down (uniformly);
// this is what gives the file the size of a real phone screenshot.
constexpr int kNoiseLevels = 2;
constexpr std::uint64_t kNoiseChance = 24;

struct Colour {
  int r = 0;
  int g = 0;
  int b = 0;
};

// The piece's colour, which the piece scan looks for.
constexpr Colour kPieceColour{54, 52, 92};

// An RGBA picture being drawn, opaque everywhere.
class Canvas {
 public:
  Canvas(std::int64_t width, std::int64_t height)
      : width_(width), height_(height),
        rgba_(static_cast<std::size_t>(width * height * 4), 255) {}

  std::int64_t width() const { return width_; }
  std::int64_t height() const { return height_; }
  std::vector<std::uint8_t>& rgba() { return rgba_; }

  void set(std::int64_t x, std::int64_t y, Colour c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::size_t i = static_cast<std::size_t>((y * width_ + x) * 4);
    rgba_[i] = static_cast<std::uint8_t>(c.r);
    rgba_[i + 1] = static_cast<std::uint8_t>(c.g);
    rgba_[i + 2] = static_cast<std::uint8_t>(c.b);
  }

  void fillRect(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Colour c) {
    for (std::int64_t y = y0; y < y1; ++y) {
      for (std::int64_t x = x0; x < x1; ++x) set(x, y, c);
    }
  }

  // An ellipse centred at (cx, cy) with half-axes rx and ry.
  void fillEllipse(std::int64_t cx, std::int64_t cy, std::int64_t rx, std::int64_t ry, Colour c) {
    for (std::int64_t y = cy - ry; y <= cy + ry; ++y) {
      for (std::int64_t x = cx - rx; x <= cx + rx; ++x) {
        const double dx = static_cast<double>(x - cx) / static_cast<double>(rx);
        const double dy = static_cast<double>(y - cy) / static_cast<double>(ry);
        if (dx * dx + dy * dy <= 1) set(x, y, c);
      }
    }
  }

 private:
  std::int64_t width_;
  std::int64_t height_;
  std::vector<std::uint8_t> rgba_;
};

// A box seen from above at an angle: a diamond top face centred at (cx, cy)
// with half-width hw and half-height hh, over two side faces `depth` high.
void drawBox(Canvas& canvas, std::int64_t cx, std::int64_t cy, std::int64_t hw, std::int64_t hh,
             std::int64_t depth, Colour top, Colour left, Colour right) {
  for (std::int64_t x = cx - hw; x <= cx + hw; ++x) {
    const std::int64_t dx = x < cx ? cx - x : x - cx;
    const std::int64_t edge = cy + hh * (hw - dx) / hw;  // lower edge of the top face
    for (std::int64_t y = edge; y < edge + depth; ++y) canvas.set(x, y, x < cx ? left : right);
    for (std::int64_t y = cy - hh * (hw - dx) / hw; y <= edge; ++y) canvas.set(x, y, top);
  }
}

// A cylinder seen from above at an angle: an elliptic top face over its side.
void drawCylinder(Canvas& canvas, std::int64_t cx, std::int64_t cy, std::int64_t rx,
                  std::int64_t ry, std::int64_t depth, Colour top, Colour side) {
  canvas.fillEllipse(cx, cy + depth, rx, ry, side);
  canvas.fillRect(cx - rx, cy, cx + rx + 1, cy + depth, side);
  canvas.fillEllipse(cx, cy, rx, ry, top);
}

// The piece standing with its foot at (cx, footY): a round head over a body
// that widens downwards.
void drawPiece(Canvas& canvas, std::int64_t cx, std::int64_t footY) {
  canvas.fillEllipse(cx, footY + 6, 70, 26, Colour{120, 122, 140});  // shadow
  constexpr std::int64_t kBodyHeight = 150;
  for (std::int64_t y = footY - kBodyHeight; y < footY; ++y) {
    const std::int64_t half = 30 + (y - (footY - kBodyHeight)) * 18 / kBodyHeight;
    canvas.fillRect(cx - half, y, cx + half + 1, y + 1, kPieceColour);
  }
  canvas.fillEllipse(cx, footY - kBodyHeight - 40, 36, 36, Colour{58, 56, 98});
}

// A small, fast, reproducible random source (xorshift64*).
class Noise {
 public:
  // The change of one channel.
  int next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const std::uint64_t v = state_ * 0x2545F4914F6CDD1DULL;
    if ((v >> 56) >= kNoiseChance) return 0;
    const int step = static_cast<int>((v >> 24) % kNoiseLevels) + 1;
    return (v >> 40) & 1 ? step : -step;
  }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

// The scene as 8-bit RGBA samples, kShotWidth x kShotHeight.
std::vector<std::uint8_t> drawScene() {
  Canvas canvas(kShotWidth, kShotHeight);
  // Background: a vertical gradient from light grey-blue to a deeper blue.
  for (std::int64_t y = 0; y < kShotHeight; ++y) {
    const double t = static_cast<double>(y) / static_cast<double>(kShotHeight - 1);
    const Colour c{static_cast<int>(214 - 64 * t), static_cast<int>(216 - 56 * t),
                   static_cast<int>(228 - 38 * t)};
    canvas.fillRect(0, y, kShotWidth, y + 1, c);
  }
  // The score in the top-left corner, above the rows that the scans read.
  canvas.fillRect(60, 120, 84, 230, Colour{40, 40, 48});
  canvas.fillRect(110, 120, 180, 140, Colour{40, 40, 48});
  canvas.fillRect(160, 140, 180, 175, Colour{40, 40, 48});
  canvas.fillRect(110, 175, 180, 195, Colour{40, 40, 48});
  canvas.fillRect(110, 195, 130, 230, Colour{40, 40, 48});
  canvas.fillRect(110, 210, 180, 230, Colour{40, 40, 48});

  // The next platform (the landing point), the one the piece stands on and
  // an earlier one further down.
  drawBox(canvas, 770, 1180, 200, 115, 100, Colour{246, 246, 246}, Colour{196, 196, 200},
          Colour{170, 170, 178});
  drawBox(canvas, 300, 1640, 210, 120, 110, Colour{236, 178, 96}, Colour{196, 140, 70},
          Colour{170, 118, 58});
  drawCylinder(canvas, 700, 2020, 170, 95, 120, Colour{120, 200, 160}, Colour{84, 160, 124});
  drawPiece(canvas, 300, 1650);

  Noise noise;
  std::vector<std::uint8_t>& rgba = canvas.rgba();
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    for (std::size_t k = 0; k < 3; ++k) {
      rgba[i + k] = static_cast<std::uint8_t>(std::clamp(rgba[i + k] + noise.next(), 0, 255));
    }
  }
  return std::move(rgba);
}

struct SpngContextDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// `rgba` (kShotWidth x kShotHeight) as a PNG of colour type 6, 8 bits, at
// libspng's default compression and filtering. Empty on failure.
std::vector<unsigned char> encodeScreenshot(const std::vector<std::uint8_t>& rgba) {
  std::unique_ptr<spng_ctx, SpngContextDeleter> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx || spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1) != 0) return {};
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(kShotWidth);
  ihdr.height = static_cast<std::uint32_t>(kShotHeight);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return {};
  if (spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG,
                        SPNG_ENCODE_FINALIZE) != 0) {
    return {};
  }
  int err = 0;
  std::size_t length = 0;
  std::unique_ptr<void, FreeDeleter> png(spng_get_png_buffer(ctx.get(), &length, &err));
  if (!png || err != 0) return {};
  const auto* bytes = static_cast<const unsigned char*>(png.get());
  return std::vector<unsigned char>(bytes, bytes + length);
}

// Everything the benchmarks share, made once per process.
struct Fixture {
  test::TempDir dir;
  std::string screenshotPath;         // dir/jump.png
  std::string reducedPath;            // dir/jump.720.png
  std::vector<unsigned char> png;     // the content of jump.png
  Image decoded;                      // png decoded
  Image reduced;                      // decoded reduced to 720 wide
  Point jumpCube;                     // the piece found in `reduced`
};

Fixture* fixture = nullptr;

// Draws, encodes and writes the screenshot and checks that the analysis
// finds the piece and the landing point in it. Prints the reason and gives
// false when something is wrong.
bool makeFixture(Fixture& f) {
  f.screenshotPath = f.dir.file("jump.png");
  f.reducedPath = f.dir.file("jump.720.png");
  f.png = encodeScreenshot(drawScene());
  if (f.png.empty()) {
    std::fprintf(stderr, "cannot encode the screenshot\n");
    return false;
  }
  platform::Status status;
  platform::File out = platform::File::createTruncated(f.screenshotPath, &status);
  if (!status.ok() || !out.writeAll(f.png.data(), f.png.size()) || !out.close().ok()) {
    std::fprintf(stderr, "cannot write %s: %s\n", f.screenshotPath.c_str(), status.error().c_str());
    return false;
  }

  f.decoded = decodePng(f.png);
  if (f.decoded.model != PixelModel::kRGBA8 || f.decoded.width != kShotWidth ||
      f.decoded.height != kShotHeight) {
    std::fprintf(stderr, "the screenshot did not decode as 1080 x 2340 straight RGBA\n");
    return false;
  }
  f.reduced = resampleToWidth(f.decoded, kReducedWidth);
  if (f.reduced.width != kReducedWidth || f.reduced.height != kReducedHeight) {
    std::fprintf(stderr, "the reduced screenshot is not 720 x 1560\n");
    return false;
  }
  const PieceRun piece = selectPieceRun(scanPieceRuns(f.reduced));
  if (piece.length == 0) {
    std::fprintf(stderr, "the piece is not found in the screenshot\n");
    return false;
  }
  f.jumpCube = Point{piece.x, piece.y};
  const std::vector<LandingRun> landing = scanLandingRuns(f.reduced, f.jumpCube);
  if (landing.empty()) {
    std::fprintf(stderr, "the landing point is not found in the screenshot\n");
    return false;
  }
  const LandingRun target = selectLandingRun(landing);
  std::fprintf(stderr, "fixture: %s, %zu bytes; piece [%lld %lld], landing point [%lld %lld]\n",
               f.screenshotPath.c_str(), f.png.size(), static_cast<long long>(piece.x),
               static_cast<long long>(piece.y), static_cast<long long>(target.x),
               static_cast<long long>(target.y));
  return true;
}

std::int64_t shotPixels() { return kShotWidth * kShotHeight; }
std::int64_t reducedPixels() { return kReducedWidth * kReducedHeight; }

// Opening jump.png and reading it whole (from the page cache).
void BM_ReadScreenshot(benchmark::State& state) {
  for (auto _ : state) {
    platform::Status status;
    platform::File in = platform::File::openForReading(fixture->screenshotPath, &status);
    std::vector<unsigned char> data;
    if (status.ok()) status = in.readToEnd(&data);
    if (!status.ok()) {
      state.SkipWithError(status.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fixture->png.size()));
}
BENCHMARK(BM_ReadScreenshot)->Unit(benchmark::kMillisecond);

// Decoding the PNG in memory into 8-bit straight RGBA.
void BM_Decode(benchmark::State& state) {
  for (auto _ : state) {
    Image image = decodePng(fixture->png);
    benchmark::DoNotOptimize(image.bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fixture->png.size()));
  state.SetItemsProcessed(state.iterations() * shotPixels());
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

// Reducing the decoded 1080 x 2340 image to 720 x 1560, as the cycle does,
// with the given number of workers (0: one per logical processor, which is
// what the cycle uses).
void BM_Reduce(benchmark::State& state) {
  const auto workers = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    Image image = resampleToWidth(fixture->decoded, kReducedWidth, workers);
    benchmark::DoNotOptimize(image.bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(fixture->decoded.bytes.size()));
  state.SetItemsProcessed(state.iterations() * shotPixels());
}
BENCHMARK(BM_Reduce)
    ->ArgName("workers")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Writing jump.720.png: creating (truncating) the file, encoding the reduced
// screenshot into it and closing it.
void BM_EncodeReduced(benchmark::State& state) {
  for (auto _ : state) {
    platform::Status status;
    platform::File out = platform::File::createTruncated(fixture->reducedPath, &status);
    if (!status.ok() || !writePng(fixture->reduced, out) || !out.close().ok()) {
      state.SkipWithError("cannot write jump.720.png");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(fixture->reduced.bytes.size()));
  state.SetItemsProcessed(state.iterations() * reducedPixels());
}
BENCHMARK(BM_EncodeReduced)->Unit(benchmark::kMillisecond);

// The piece scan and its selection.
void BM_PieceScan(benchmark::State& state) {
  for (auto _ : state) {
    PieceRun piece = selectPieceRun(scanPieceRuns(fixture->reduced));
    benchmark::DoNotOptimize(piece);
  }
  state.SetItemsProcessed(state.iterations() * reducedPixels());
}
BENCHMARK(BM_PieceScan)->Unit(benchmark::kMillisecond);

// The landing-point scan and its selection, for the piece found in setup.
void BM_LandingScan(benchmark::State& state) {
  for (auto _ : state) {
    LandingRun target = selectLandingRun(scanLandingRuns(fixture->reduced, fixture->jumpCube));
    benchmark::DoNotOptimize(target);
  }
  state.SetItemsProcessed(state.iterations() * reducedPixels());
}
BENCHMARK(BM_LandingScan)->Unit(benchmark::kMillisecond);

// Both scans one after the other, as the cycle runs them.
void BM_BothScans(benchmark::State& state) {
  for (auto _ : state) {
    JumpLocation jump = locateJump(fixture->reduced);
    benchmark::DoNotOptimize(jump);
  }
  state.SetItemsProcessed(state.iterations() * 2 * reducedPixels());
}
BENCHMARK(BM_BothScans)->Unit(benchmark::kMillisecond);

// The whole analysis of one cycle: preparing the screenshot (open, read,
// decode, reduce, write jump.720.png) in the fixture's directory, both
// scans, and closing jump.png. One item is one cycle.
void BM_Cycle(benchmark::State& state) {
  test::ScopedWorkingDirectory cwd(fixture->dir.path());
  for (auto _ : state) {
    PreparedScreenshot prepared = prepareScreenshot();
    JumpLocation jump = locateJump(prepared.reduced);
    benchmark::DoNotOptimize(jump);
    prepared.infile.close();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fixture->png.size()));
}
BENCHMARK(BM_Cycle)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace jumpbot

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  auto fixture = std::make_unique<jumpbot::Fixture>();
  if (!jumpbot::makeFixture(*fixture)) return 1;
  jumpbot::fixture = fixture.get();
  benchmark::AddCustomContext("screenshot", "1080x2340 RGBA8 PNG, " +
                                                std::to_string(fixture->png.size()) + " bytes");

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  jumpbot::fixture = nullptr;
  return 0;
}
