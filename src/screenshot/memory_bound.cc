#include "screenshot/memory_bound.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "resample/resample.h"
#include "png/texts.h"
#include "base/fault.h"
#include "base/thread_pool.h"

namespace jumpbot {

namespace {

constexpr std::int64_t kReducedWidth = 720;

// What the program holds besides the images and lists counted below: its
// code and libraries, the stacks of the resampler's workers, zlib's states.
constexpr std::int64_t kProgramBytes = std::int64_t{16} << 20;

// The decoder's ancillary chunks: its cache limit, plus one compressed
// chunk being inflated into a buffer that grows by doubling.
constexpr std::int64_t kChunkBytes =
    static_cast<std::int64_t>(kMaxPngChunkCacheBytes + 2 * kMaxPngChunkBytes);

// The candidate lists of the scans, per row of the reduced screenshot: at
// most 20 runs of 32 bytes fit in a row of 720 pixels, and a growing list
// briefly holds its old and its new storage, up to three times its length.
constexpr std::int64_t kCandidateBytesPerRow = 20 * 32 * 3;

bool isRgba(PixelModel model) { return samplesPerPixel(model) == 4; }

// Bytes of one pixel stored in `model`.
std::int64_t pixelBytes(PixelModel model) {
  return samplesPerPixel(model) * (isSixteenBit(model) ? 2 : 1);
}

// Decoding: the file's bytes, the decoded image, the packed rows of a
// paletted image of fewer than 8 bits, the decoder's two scanlines and the
// row of an interlaced image, and its ancillary chunks.
std::int64_t decodingBytes(std::int64_t fileBytes, const PngLayout& layout) {
  const std::int64_t w = layout.width;
  const std::int64_t h = layout.height;
  const std::int64_t packedRow = (w * layout.channels * layout.bitDepth + 7) / 8;
  const std::int64_t decoded = w * h * pixelBytes(layout.model);
  const std::int64_t packed =
      layout.model == PixelModel::kPaletted && layout.bitDepth < 8 ? h * packedRow : 0;
  return fileBytes + decoded + packed + 2 * (packedRow + 64) + w + kChunkBytes;
}

// The reduction by resampling: the decoded image, the intermediate image
// (float samples, the source's height by 720 wide), the result, the two
// filter tables and one source row of float samples per worker.
std::int64_t resamplingBytes(const PngLayout& layout, ImageSize reduced) {
  const std::int64_t w = layout.width;
  const std::int64_t h = layout.height;
  const PixelModel result = resampledModel(layout.model);
  const std::int64_t samples = isRgba(result) ? 4 : 1;
  const std::int64_t intermediate = h * reduced.width * samples * 4;
  const std::int64_t output = reduced.height * reduced.width * pixelBytes(result);

  const double scale = static_cast<double>(w) / static_cast<double>(reduced.width);
  const auto taps = static_cast<std::int64_t>(std::ceil(6 * std::max(scale, 1.0))) + 1;
  const std::int64_t tables = reduced.width * (std::min(w, taps) * 4 + 12) +
                              reduced.height * (std::min(h, taps) * 4 + 12) + 8 * taps;
  const std::int64_t hardware = processorCount();
  const std::int64_t workers = std::clamp<std::int64_t>(std::min(hardware, h / 32), 1, h);
  const std::int64_t scratch = workers * w * samples * 4;
  return w * h * pixelBytes(layout.model) + intermediate + output + tables + scratch;
}

// Writing jump.720.png from a reduced screenshot of `size` in `model`: the
// image, the copy of RGBA samples converted for the file, and the encoded
// file, which may come out a little larger than its raw rows and grows in
// a buffer that doubles (a copying reallocation holds both buffers).
std::int64_t encodingBytes(ImageSize size, PixelModel model) {
  const std::int64_t image = size.width * size.height * pixelBytes(model);
  const std::int64_t converted = isRgba(model) ? image : 0;
  const std::int64_t raw = size.height * (size.width * pixelBytes(model) + 1);
  const std::int64_t encoded = raw + raw / 64 + (std::int64_t{64} << 10);
  return image + converted + 3 * encoded;
}

// The scans: the reduced screenshot, the candidate lists and one row of
// colours.
std::int64_t scanningBytes(ImageSize size, PixelModel model) {
  return size.width * size.height * pixelBytes(model) + size.height * kCandidateBytesPerRow +
         size.width * 24;
}

[[noreturn]] void refuse(const PngLayout& layout) {
  if (layout.width < kReducedWidth) {
    throw Fault(std::string(kTooNarrowText));
  }
  throw Fault(std::string(kImageTooLargeText));
}

}  // namespace

std::int64_t analysisPeakBytes(std::int64_t fileBytes, const PngLayout& layout) {
  const ImageSize reduced = reducedSize(layout.width, layout.height, kReducedWidth);
  std::int64_t peak = decodingBytes(fileBytes, layout);
  if (reduced.height > 0) {
    const bool unchanged = reduced.width == layout.width && reduced.height == layout.height;
    const PixelModel model = unchanged ? layout.model : resampledModel(layout.model);
    if (!unchanged) peak = std::max(peak, resamplingBytes(layout, reduced));
    peak = std::max({peak, encodingBytes(reduced, model), scanningBytes(reduced, model)});
  }
  return peak + kProgramBytes;
}

void checkAnalysisBound(std::int64_t fileBytes, const PngLayout& layout) {
  const ImageSize reduced = reducedSize(layout.width, layout.height, kReducedWidth);
  // Also keeps the sums of analysisPeakBytes far from overflowing.
  if (reduced.height > kMaxPngPixels / reduced.width) refuse(layout);
  if (analysisPeakBytes(fileBytes, layout) > kMaxAnalysisBytes) refuse(layout);
}

}  // namespace jumpbot
