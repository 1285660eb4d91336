// The memory bound of one cycle's analysis, stage by stage on the file's road (see memory_bound.h).
#include "screenshot/memory_bound.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/buffer_cache.h"
#include "base/fault.h"
#include "base/thread_pool.h"
#include "locate/locate.h"
#include "png/encode.h"
#include "png/fast_rows.h"
#include "png/texts.h"
#include "resample/resample.h"

namespace jumpbot {

namespace {

// What analysisHeapBytes says of an analysis that is never made.
constexpr std::int64_t kNeverMadeBytes = std::numeric_limits<std::int64_t>::max() / 4;

// Bytes of an image of `size` stored in `model`.
std::int64_t imageBytes(ImageSize size, PixelModel model) {
  return size.width * size.height * bytesPerPixel(model);
}

// What decoding and reducing hold at most, and what of it the cache keeps
// for the next cycle once they are done (see CachedBuffer): the working
// buffers of the stages that reduce, counted with the rest of what those
// stages hold, at most kCachedBufferBytes.
struct Reducing {
  std::int64_t peak = 0;
  std::int64_t kept = 0;
};

// Decoding and reducing, the file's bytes held throughout. A decoder that
// only checks the file's start is gone before the next is made, so one
// decoder's share is counted.
Reducing reducingBytes(std::int64_t fileBytes, std::int64_t decoder, const PngLayout& layout,
                       ImageSize reduced) {
  const bool unchanged = reduced.width == layout.width && reduced.height == layout.height;
  const std::int64_t decoded = decodedPngBytes(layout);
  if (unchanged) return {fileBytes + decoder + decoded, 0};
  const auto kept = [](std::int64_t stages) {
    return std::min(stages, static_cast<std::int64_t>(kCachedBufferBytes));
  };
  if (PngRowReader::reads(layout)) {
    // Row by row: the reader's decoder stays while the fast reader, when the
    // file is of its kind, inflates beside it, and the reduction's rings
    // fill the result; a file the fast reader gives up on is read again by
    // libspng alone, with less.
    const std::int64_t fast = FastPngRows::reads(layout) ? FastPngRows::plan(layout).bytes : 0;
    const std::int64_t rows = resampleRowsToWidthBytes(layout.width, layout.height, reduced.width,
                                                       ThreadPool::shared().threads());
    return {fileBytes + decoder + fast + rows + imageBytes(reduced, resampledModel(layout.model)),
            kept(fast + rows)};
  }
  // Whole: the decoder with the decoded image, then the decoded image with
  // the resampler's and the result.
  const std::int64_t resampler = resampleToWidthBytes(
      layout.model, layout.width, layout.height, reduced.width, ThreadPool::shared().threads());
  const std::int64_t resampling = resampler + imageBytes(reduced, resampledModel(layout.model));
  return {fileBytes + decoded + std::max(decoder, resampling), kept(resampler)};
}

[[noreturn]] void refuse(const PngLayout& layout) {
  if (layout.width < kReducedWidth) {
    throw Fault(std::string(kTooNarrowText));
  }
  throw Fault(std::string(kImageTooLargeText));
}

}  // namespace

std::int64_t analysisHeapBytes(std::int64_t fileBytes, std::int64_t chunkCacheBytes,
                               const PngLayout& layout) {
  const ImageSize reduced = reducedSize(layout.width, layout.height, kReducedWidth);
  // A reduction beyond the pixel bound is never made: too much for any
  // limit, and not worth sizing its filter tables.
  if (reduced.height > kMaxPngPixels / reduced.width) return kNeverMadeBytes;
  const std::int64_t decoder = pngDecoderBytes(layout) + chunkCacheBytes;
  const Reducing reducing = reducingBytes(fileBytes, decoder, layout, reduced);
  // Reading the file and its header, before the road is known, beside what
  // the cycle before may have left: the buffer that a longer file's bytes
  // replace (freed once they are read) and its reduced image (freed, or
  // written into as this one's, once the header is read), each at most
  // kCachedBufferBytes.
  const auto left = static_cast<std::int64_t>(kCachedBufferBytes);
  const std::int64_t opening = fileBytes + std::max(left, decoder) + left;
  std::int64_t peak = std::max(reducing.peak, opening);
  if (reduced.height > 0) {
    const bool unchanged = reduced.width == layout.width && reduced.height == layout.height;
    const PixelModel model = unchanged ? layout.model : resampledModel(layout.model);
    // The reduced screenshot is scanned, then written, while the
    // reduction's buffers and the file's (unless too long) are kept for the
    // next cycle.
    const std::int64_t image = imageBytes(reduced, model);
    const std::int64_t keptFile =
        fileBytes <= static_cast<std::int64_t>(kCachedBufferBytes) ? fileBytes : 0;
    const std::int64_t kept = reducing.kept + keptFile;
    peak = std::max({peak, kept + image + locateJumpBytes(reduced.width, reduced.height),
                     kept + image + pngWriteBytes(reduced.width, reduced.height, model)});
  }
  return peak;
}

std::int64_t analysisPeakBytes(std::int64_t fileBytes, std::int64_t chunkCacheBytes,
                               const PngLayout& layout) {
  return analysisHeapBytes(fileBytes, chunkCacheBytes, layout) + kProgramBytes;
}

namespace {

// analysisPeakBytes of an analysis within the bound; refuses any other.
std::int64_t boundedPeakBytes(std::int64_t fileBytes, std::int64_t chunkCacheBytes,
                              const PngLayout& layout) {
  const ImageSize reduced = reducedSize(layout.width, layout.height, kReducedWidth);
  // Also keeps the sums of analysisPeakBytes far from overflowing.
  if (reduced.height > kMaxPngPixels / reduced.width) refuse(layout);
  const std::int64_t peak = analysisPeakBytes(fileBytes, chunkCacheBytes, layout);
  if (peak > kMaxAnalysisBytes) refuse(layout);
  return peak;
}

}  // namespace

void checkAnalysisBound(std::int64_t fileBytes, std::int64_t chunkCacheBytes,
                        const PngLayout& layout) {
  boundedPeakBytes(fileBytes, chunkCacheBytes, layout);
}

void admitAnalysis(std::int64_t fileBytes, std::int64_t chunkCacheBytes, const PngLayout& layout) {
  const std::int64_t peak = boundedPeakBytes(fileBytes, chunkCacheBytes, layout);
  // The cache's buffers fit this analysis's stages only when an earlier
  // screenshot was of the same size, as a phone's are, and such an analysis
  // is far below the limit: they are freed only where they could pass it.
  if (peak + static_cast<std::int64_t>(cachedBufferBytes()) > kMaxAnalysisBytes) {
    releaseCachedBuffers();
  }
}

}  // namespace jumpbot
