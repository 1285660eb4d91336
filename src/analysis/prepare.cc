#include "analysis/prepare.h"

#include <string>
#include <utility>
#include <vector>

#include "analysis/memory_bound.h"
#include "analysis/png_decode.h"
#include "analysis/png_encode.h"
#include "analysis/resample.h"
#include "analysis/texts.h"
#include "base/fault.h"

namespace jumpbot {

namespace {

constexpr const char* kScreenshot = "jump.png";
constexpr const char* kReducedScreenshot = "jump.720.png";

// Reads and decodes the open screenshot, refusing before it is decoded an
// image whose analysis would need too much memory. The file's bytes are let
// go before the reduction.
Image decodeScreenshot(platform::File& infile) {
  std::vector<unsigned char> data;
  const platform::Status status = infile.readToEnd(&data, kMaxScreenshotFileBytes);
  if (!status.ok()) throw Fault(status);
  if (data.size() > kMaxScreenshotFileBytes) {
    throw Fault(std::string(kImageTooLargeText));
  }
  const auto fileBytes = static_cast<std::int64_t>(data.size());
  return decodePng(data, [fileBytes](const PngLayout& layout) {
    checkAnalysisBound(fileBytes, layout);
  });
}

}  // namespace

PreparedScreenshot prepareScreenshot() {
  PreparedScreenshot prepared;
  platform::Status status;
  prepared.infile = platform::File::openForReading(kScreenshot, &status);
  if (!status.ok()) throw Fault(status);
  prepared.reduced = reduceScreenshot(decodeScreenshot(prepared.infile));

  // Nothing reads the reduced copy back: it is kept for the user's reports
  // only, so a failure to write it does not stop the cycle.
  platform::File out = platform::File::createTruncated(kReducedScreenshot, &status);
  if (out.isOpen()) {
    writePng(prepared.reduced, out);
    out.close();
  }
  return prepared;
}

}  // namespace jumpbot
