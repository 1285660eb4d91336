// The cycle's screenshot step: jump.png read, decoded and reduced, and its reduced copy written.
#include "screenshot/prepare.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "screenshot/memory_bound.h"
#include "png/decode.h"
#include "png/encode.h"
#include "png/fast_rows.h"
#include "resample/resample.h"
#include "png/texts.h"
#include "base/buffer_cache.h"
#include "base/fault.h"
#include "platform/process.h"

namespace jumpbot {

namespace {

constexpr const char* kReducedScreenshot = "jump.720.png";
// Where the reduced copy is written before it is renamed over the file. One
// name for every cycle and run: a temporary left by a killed run is
// truncated and replaced by the next cycle's.
constexpr const char* kReducedTemporary = "jump.720.png.tmp";

// Reads the open screenshot into `data` (emptied first, its capacity kept)
// and decodes and reduces it into `storage`, refusing before it is decoded
// an image whose analysis would need too much memory, and making room for
// it beside the buffers earlier analyses kept (see admitAnalysis).
Image reduceScreenshotFile(platform::File& infile, std::vector<unsigned char>& data,
                           std::vector<std::uint8_t> storage = {}) {
  data.clear();
  const platform::Status status = infile.readToEnd(&data, kMaxScreenshotFileBytes);
  if (!status.ok()) throw Fault(status);
  if (data.size() > kMaxScreenshotFileBytes) {
    throw Fault(std::string(kImageTooLargeText));
  }
  // The buffer is counted whole: one kept from a longer file holds more
  // than this file's bytes.
  const auto fileBytes = static_cast<std::int64_t>(data.capacity());
  const std::int64_t chunkCacheBytes = pngChunkCacheBytes(data);
  return decodeReducedScreenshot(
      data,
      [&](const PngLayout& layout) { admitAnalysis(fileBytes, chunkCacheBytes, layout); },
      ThreadPool::shared(), std::move(storage));
}

// `path` opened for reading, or the Fault of the system's error.
platform::File openScreenshot(const std::string& path) {
  platform::Status status;
  platform::File file = platform::File::openForReading(path, &status);
  if (!status.ok()) throw Fault(status);
  return file;
}

}  // namespace

Image readReducedScreenshot(const std::string& path) {
  platform::File file = openScreenshot(path);
  std::vector<unsigned char> data;
  return reduceScreenshotFile(file, data);
}

Image decodeReducedScreenshot(std::span<const std::uint8_t> data,
                              const PngLayoutCheck& checkLayout, ThreadPool& pool,
                              std::vector<std::uint8_t> storage) {
  auto reader = std::make_unique<PngRowReader>(data, checkLayout);
  const ImageSize reduced = reducedSize(reader->width(), reader->height());
  const bool sizeChanges = reduced.width != reader->width() || reduced.height != reader->height();
  if (reader->streams() && sizeChanges && reduced.height <= kMaxPngPixels / reduced.width) {
    // The storage is the result's only when it is of the result's size, as
    // an earlier screenshot of the same size leaves it; any other is freed
    // now rather than held, unused or outgrown, beside the reduction.
    const auto resultBytes = static_cast<std::size_t>(
        reduced.width * reduced.height * bytesPerPixel(resampledModel(reader->model())));
    if (storage.capacity() != resultBytes) storage = std::vector<std::uint8_t>();
    if (FastPngRows::reads(reader->layout())) {
      // The plain files, as phones write them, are inflated on a worker
      // while this thread unfilters; any other file, and any file
      // with a fault, is decoded again below by libspng, for its own rows
      // or its own error.
      FastPngRows rows(data, reader->layout(), pool);
      Image image = resampleRowsToWidth(
          reader->model(), reader->width(), reader->height(),
          [&rows](std::uint8_t* row) { return rows.readRow(row); }, reduced.width, pool,
          std::move(storage));
      if (rows.complete()) return image;
      storage = std::move(image.bytes);
    }
    Image image = resampleRowsToWidth(
        reader->model(), reader->width(), reader->height(),
        [&reader](std::uint8_t* row) {
          // libspng's rows are not compared: every row is filtered.
          reader->readRow(row);
          return false;
        },
        reduced.width, pool, std::move(storage));
    reader->finish();
    return image;
  }
  // Every other file is decoded whole, as before (its layout is checked),
  // by a decoder of its own: the reader's, with the chunks it has cached,
  // is gone first, and so is the storage, which the whole image's reduction
  // does not write into.
  reader.reset();
  storage = std::vector<std::uint8_t>();
  return reduceScreenshot(decodePng(data), pool);
}

PreparedScreenshot prepareScreenshot(ScreenshotMemory memory) {
  PreparedScreenshot prepared;
  prepared.infile = openScreenshot(kScreenshotFile);
  prepared.fileBytes_ = std::move(memory.fileBytes);
  prepared.reduced =
      reduceScreenshotFile(prepared.infile, prepared.fileBytes_, std::move(memory.reducedBytes));
  // Kept for the next cycle's file, unless too long to keep: that one is
  // freed before the scans.
  prepared.fileBytes_.clear();
  if (prepared.fileBytes_.capacity() > kCachedBufferBytes) {
    prepared.fileBytes_ = std::vector<unsigned char>();
  }

  // Nothing reads the reduced copy back: it is kept for the user's reports
  // only, so a failure to write it does not stop the cycle.
  platform::removeOnInterrupt(kReducedTemporary);
  platform::Status status;
  prepared.reducedOut = platform::File::createTruncated(kReducedTemporary, &status);
  prepared.temporary_ = prepared.reducedOut.isOpen();
  return prepared;
}

PreparedScreenshot::PreparedScreenshot(PreparedScreenshot&& other) noexcept
    : infile(std::move(other.infile)),
      reduced(std::move(other.reduced)),
      reducedOut(std::move(other.reducedOut)),
      reducedFile(std::move(other.reducedFile)),
      fileBytes_(std::move(other.fileBytes_)),
      temporary_(std::exchange(other.temporary_, false)),
      finished_(other.finished_) {}

PreparedScreenshot& PreparedScreenshot::operator=(PreparedScreenshot&& other) noexcept {
  if (this != &other) {
    settle();
    infile = std::move(other.infile);
    reduced = std::move(other.reduced);
    reducedOut = std::move(other.reducedOut);
    reducedFile = std::move(other.reducedFile);
    fileBytes_ = std::move(other.fileBytes_);
    temporary_ = std::exchange(other.temporary_, false);
    finished_ = other.finished_;
  }
  return *this;
}

PreparedScreenshot::~PreparedScreenshot() { settle(); }

void PreparedScreenshot::settle() noexcept {
  try {
    // Best effort: a failure keeps the old jump.720.png.
    (void)finishReducedFile();
  } catch (...) {
    // Putting the copy in place failed for want of memory (the rename's
    // path): the temporary goes, "jump.720.png" stays as it was.
    reducedFile = PngWrite();
    if (temporary_) platform::removeFileQuietly(kReducedTemporary);
    temporary_ = false;
    finished_ = false;
  }
}

ScreenshotMemory PreparedScreenshot::releaseMemory() {
  (void)finishReducedFile();  // best effort: a failure keeps the old jump.720.png
  ScreenshotMemory memory{std::move(reduced.bytes), std::move(fileBytes_)};
  reduced = Image{};
  // The image of an unusually large screenshot is freed: kept, it would
  // hold that memory for the rest of the run.
  if (memory.reducedBytes.capacity() > kCachedBufferBytes) {
    memory.reducedBytes = std::vector<std::uint8_t>();
  }
  return memory;
}

void PreparedScreenshot::writeReducedFile() {
  if (reducedOut.isOpen()) reducedFile = PngWrite(reduced, std::move(reducedOut));
}

bool PreparedScreenshot::finishReducedFile() {
  writeReducedFile();
  const bool written = reducedFile.wait();
  if (!temporary_) return finished_;
  // The encoder refuses an image without pixels and leaves its file empty:
  // that empty file is the copy of such an image. The temporary counts as
  // there until it is renamed or removed, so that a failure on the way
  // leaves it to be removed.
  const bool empty = reduced.width <= 0 || reduced.height <= 0;
  finished_ = false;
  if ((written || empty) && platform::renameReplacing(kReducedTemporary, kReducedScreenshot).ok()) {
    finished_ = written;
  } else {
    platform::removeFileQuietly(kReducedTemporary);
  }
  temporary_ = false;
  return finished_;
}

}  // namespace jumpbot
