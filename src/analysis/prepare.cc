#include "analysis/prepare.h"

#include <string>
#include <utility>
#include <vector>

#include "analysis/png_decode.h"
#include "analysis/png_encode.h"
#include "analysis/resample.h"
#include "base/fault.h"

namespace jumpbot {

namespace {

constexpr const char* kScreenshot = "jump.png";
constexpr const char* kReducedScreenshot = "jump.720.png";

}  // namespace

PreparedScreenshot prepareScreenshot() {
  PreparedScreenshot prepared;
  platform::Status status;
  prepared.infile = platform::File::openForReading(kScreenshot, &status);
  if (!status.ok()) throw Fault(status);

  std::vector<unsigned char> data;
  status = prepared.infile.readToEnd(&data);
  if (!status.ok()) throw Fault(status);

  Image decoded = decodePng(data);
  // A very narrow image would grow beyond any sensible size when widened to
  // 720 pixels; it is refused like an image too large to decode.
  const ImageSize reduced = reducedSize(decoded.width, decoded.height);
  if (reduced.height > kMaxPngPixels / reduced.width) {
    throw Fault(std::string("png: unsupported feature: image too narrow to widen to 720 pixels"));
  }
  prepared.reduced = reduceScreenshot(std::move(decoded));

  // Nothing reads the reduced copy back: it is kept for the user's reports
  // only, so a failure to write it does not stop the cycle.
  // It is written while the locators scan.
  platform::File out = platform::File::createTruncated(kReducedScreenshot, 0600, &status);
  if (out.isOpen()) prepared.reducedFile = PngWrite(prepared.reduced, std::move(out));
  return prepared;
}

}  // namespace jumpbot
