#include "analysis/prepare.h"

#include <string>
#include <utility>
#include <vector>

#include "analysis/png_decode.h"
#include "analysis/png_encode.h"
#include "analysis/resample.h"
#include "analysis/texts.h"
#include "base/fault.h"

namespace jumpbot {

namespace {

constexpr const char* kScreenshot = "jump.png";
constexpr const char* kReducedScreenshot = "jump.720.png";

// Refuses a reduction to `reduced` that would exceed the pixel bound.
void checkReducedSize(ImageSize reduced) {
  // A very narrow image would grow beyond any sensible size when widened to
  // 720 pixels; it is refused like an image too large to decode.
  if (reduced.height > kMaxPngPixels / reduced.width) {
    throw Fault(std::string(kTooNarrowText));
  }
}

}  // namespace

Image decodeReducedScreenshot(std::span<const std::uint8_t> data, unsigned workers) {
  PngRowReader reader(data);
  const ImageSize reduced = reducedSize(reader.width(), reader.height());
  const bool widthChanges = reduced.width != reader.width() || reduced.height != reader.height();
  if (reader.streams() && widthChanges && reduced.height <= kMaxPngPixels / reduced.width) {
    Image image = resampleRowsToWidth(
        reader.model(), reader.width(), reader.height(),
        [&reader](std::uint8_t* row) { reader.readRow(row); }, reduced.width, workers);
    reader.finish();
    return image;
  }
  // Every other file is decoded whole, as before.
  Image decoded = decodePng(data);
  checkReducedSize(reducedSize(decoded.width, decoded.height));
  return reduceScreenshot(std::move(decoded));
}

PreparedScreenshot prepareScreenshot() {
  PreparedScreenshot prepared;
  platform::Status status;
  prepared.infile = platform::File::openForReading(kScreenshot, &status);
  if (!status.ok()) throw Fault(status);

  std::vector<unsigned char> data;
  status = prepared.infile.readToEnd(&data);
  if (!status.ok()) throw Fault(status);

  prepared.reduced = decodeReducedScreenshot(data);
  // The file's bytes are not needed any more.
  std::vector<unsigned char>().swap(data);

  // Nothing reads the reduced copy back: it is kept for the user's reports
  // only, so a failure to write it does not stop the cycle. It is written
  // while the locators scan.
  platform::File out = platform::File::createTruncated(kReducedScreenshot, &status);
  if (out.isOpen()) prepared.reducedFile = PngWrite(prepared.reduced, std::move(out));
  return prepared;
}

}  // namespace jumpbot
