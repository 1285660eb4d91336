#include "screenshot/prepare.h"

#include <string>
#include <utility>
#include <vector>

#include "screenshot/memory_bound.h"
#include "png/decode.h"
#include "png/encode.h"
#include "png/fast_rows.h"
#include "resample/resample.h"
#include "png/texts.h"
#include "base/fault.h"

namespace jumpbot {

namespace {

constexpr const char* kScreenshot = "jump.png";
constexpr const char* kReducedScreenshot = "jump.720.png";

// Reads, decodes and reduces the open screenshot, refusing before it is
// decoded an image whose analysis would need too much memory.
Image reduceScreenshotFile(platform::File& infile) {
  std::vector<unsigned char> data;
  const platform::Status status = infile.readToEnd(&data, kMaxScreenshotFileBytes);
  if (!status.ok()) throw Fault(status);
  if (data.size() > kMaxScreenshotFileBytes) {
    throw Fault(std::string(kImageTooLargeText));
  }
  const auto fileBytes = static_cast<std::int64_t>(data.size());
  return decodeReducedScreenshot(data, [fileBytes](const PngLayout& layout) {
    checkAnalysisBound(fileBytes, layout);
  });
}

}  // namespace

Image decodeReducedScreenshot(std::span<const std::uint8_t> data,
                              const PngLayoutCheck& checkLayout, ThreadPool& pool) {
  PngRowReader reader(data, checkLayout);
  const ImageSize reduced = reducedSize(reader.width(), reader.height());
  const bool sizeChanges = reduced.width != reader.width() || reduced.height != reader.height();
  if (reader.streams() && sizeChanges && reduced.height <= kMaxPngPixels / reduced.width) {
    if (FastPngRows::reads(reader.layout())) {
      // The plain files, as phones write them, are inflated on a worker
      // while this thread unfilters; any other file, and any file
      // with a fault, is decoded again below by libspng, for its own rows
      // or its own error.
      FastPngRows rows(data, reader.layout(), pool);
      Image image = resampleRowsToWidth(
          reader.model(), reader.width(), reader.height(),
          [&rows](std::uint8_t* row) { rows.readRow(row); }, reduced.width, pool);
      if (rows.complete()) return image;
    }
    Image image = resampleRowsToWidth(
        reader.model(), reader.width(), reader.height(),
        [&reader](std::uint8_t* row) { reader.readRow(row); }, reduced.width, pool);
    reader.finish();
    return image;
  }
  // Every other file is decoded whole, as before (its layout is checked).
  return reduceScreenshot(decodePng(data), pool);
}

PreparedScreenshot prepareScreenshot() {
  PreparedScreenshot prepared;
  platform::Status status;
  prepared.infile = platform::File::openForReading(kScreenshot, &status);
  if (!status.ok()) throw Fault(status);
  prepared.reduced = reduceScreenshotFile(prepared.infile);

  // Nothing reads the reduced copy back: it is kept for the user's reports
  // only, so a failure to write it does not stop the cycle.
  prepared.reducedOut = platform::File::createTruncated(kReducedScreenshot, &status);
  return prepared;
}

PreparedScreenshot::~PreparedScreenshot() { finishReducedFile(); }

void PreparedScreenshot::writeReducedFile() {
  if (reducedOut.isOpen()) reducedFile = PngWrite(reduced, std::move(reducedOut));
}

bool PreparedScreenshot::finishReducedFile() {
  writeReducedFile();
  return reducedFile.wait();
}

}  // namespace jumpbot
