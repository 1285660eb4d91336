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

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "frames.h"
#include "locate/locate.h"
#include "png/decode.h"
#include "png/encode.h"
#include "screenshot/prepare.h"
#include "resample/resample.h"
#include "base/point.h"
#include "platform/fs.h"
#include "platform/status.h"
#include "testing/environment.h"
#include "testing/files.h"

namespace jumpbot {
namespace {

constexpr std::int64_t kShotWidth = 1080;
constexpr std::int64_t kShotHeight = 2340;
constexpr std::int64_t kReducedHeight = 1560;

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
  f.png = bench::encodeScreenshot(bench::drawScene(kShotWidth, kShotHeight, bench::NoiseSettings{}),
                                 kShotWidth, kShotHeight);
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
// with the given number of threads in all (0: the shared pool, which is
// what the cycle uses).
void BM_Reduce(benchmark::State& state) {
  const auto workers = static_cast<unsigned>(state.range(0));
  ThreadPool own(workers == 0 ? 0 : workers - 1);
  ThreadPool& pool = workers == 0 ? ThreadPool::shared() : own;
  for (auto _ : state) {
    Image image = resampleToWidth(fixture->decoded, kReducedWidth, pool);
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

// Decoding and reducing as one pipeline, as the cycle does: rows decoded on
// this thread while `workers` threads in all (0: the shared pool) reduce,
// and one more inflates.
void BM_DecodeAndReduce(benchmark::State& state) {
  const auto workers = static_cast<unsigned>(state.range(0));
  ThreadPool own(workers, workers == 0 ? 0 : workers - 1, 0);
  ThreadPool& pool = workers == 0 ? ThreadPool::shared() : own;
  for (auto _ : state) {
    Image image = decodeReducedScreenshot(fixture->png, {}, pool);
    benchmark::DoNotOptimize(image.bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fixture->png.size()));
  state.SetItemsProcessed(state.iterations() * shotPixels());
}
BENCHMARK(BM_DecodeAndReduce)
    ->ArgName("workers")
    ->Arg(0)
    ->Arg(1)
    ->Arg(3)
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
// decode and reduce into the memory the cycle before left, create
// jump.720.png) in the fixture's directory, both
// scans, writing jump.720.png in the background as the cycle does, closing
// jump.png and waiting for the write. One item is one cycle.
void BM_Cycle(benchmark::State& state) {
  test::ScopedWorkingDirectory cwd(fixture->dir.path());
  ScreenshotMemory memory;
  for (auto _ : state) {
    PreparedScreenshot prepared = prepareScreenshot(std::move(memory));
    JumpLocation jump = locateJump(prepared.reduced);
    benchmark::DoNotOptimize(jump);
    prepared.writeReducedFile();
    memory = prepared.releaseMemory();
    (void)prepared.infile.close();  // only read: closing it loses nothing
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
