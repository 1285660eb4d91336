// PNG bytes through one cycle's analysis: decode, reduce to 720 pixels wide,
// both locators and the press duration, as a screenshot from the phone would
// go. Beyond what the sanitizers catch, it checks the promises each step
// makes about its result, and that the program's road (decoding row by row
// into the reduction, through the fast reader for plain files) gives what
// decoding whole with libspng and then reducing gives.
//
// Only images whose reduction holds at most kMaxReducedPixels pixels (and
// that hold at most kMaxDecodedPixels) are decoded: the reduction's cost
// grows with its size, and a phone-sized frame (921,600 reduced pixels)
// takes a hundred times as long as the largest one let through, which
// leaves the fuzzer no time to search. Larger ones are refused by the
// layout check once the analysis bound has passed them, so that the
// bound's own refusals are still compared. Such a small image lies within the band at the top that the locators skip, so
// here they only show that they bear it; locate_fuzzer searches them on
// whole frames.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/image.h"
#include "screenshot/memory_bound.h"
#include "png/decode.h"
#include "screenshot/prepare.h"
#include "resample/resample.h"
#include "base/fault.h"
#include "fuzz_check.h"
#include "locate_checks.h"

namespace {

using jumpbot::Image;
using jumpbot::PixelModel;

// The largest reduced image an input may ask for (720 x 91), and the
// largest decoded one (a row of 2^20 pixels, say, reduces to no rows).
constexpr std::int64_t kMaxReducedPixels = 64 * 1024;
constexpr std::int64_t kMaxDecodedPixels = 16 * kMaxReducedPixels;

// The fault the harness's layout check raises, after the analysis bound's
// own, for an image larger than kMaxDecodedPixels or whose reduction to 720
// pixels wide would hold more than kMaxReducedPixels: both roads stop at
// the header with it, and the input goes no further.
constexpr const char* kTooLargeHere = "fuzz: image larger than the target takes";

void refuseLargeImages(const jumpbot::PngLayout& layout) {
  const jumpbot::ImageSize reduced = jumpbot::reducedSize(layout.width, layout.height);
  if ((layout.height > 0 && layout.width > kMaxDecodedPixels / layout.height) ||
      reduced.height > kMaxReducedPixels / reduced.width) {
    throw jumpbot::Fault(kTooLargeHere);
  }
}

// Every pixel's samples are there, in the buffer of the image's model.
void checkStorage(const Image& image) {
  const auto samples = static_cast<std::size_t>(image.width) *
                       static_cast<std::size_t>(image.height) *
                       static_cast<std::size_t>(image.samplesPerPixel());
  if (image.isSixteenBit()) {
    FUZZ_CHECK(image.words.size() == samples);
  } else {
    FUZZ_CHECK(image.bytes.size() == samples);
  }
  if (image.model == PixelModel::kPaletted) {
    for (std::uint8_t index : image.bytes) FUZZ_CHECK(index < image.palette.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Read and refused as prepareScreenshot reads and refuses jump.png: a file
  // too long, or a header whose analysis would exceed the memory bound.
  if (size > jumpbot::kMaxScreenshotFileBytes) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  const auto fileBytes = static_cast<std::int64_t>(size);
  const std::int64_t chunkCacheBytes = jumpbot::pngChunkCacheBytes(bytes);
  const jumpbot::PngLayoutCheck bound = [fileBytes,
                                         chunkCacheBytes](const jumpbot::PngLayout& layout) {
    jumpbot::checkAnalysisBound(fileBytes, chunkCacheBytes, layout);
    refuseLargeImages(layout);
  };

  // The screenshot's road in the program: decoded row by row into the
  // reduction where it can be, whole otherwise.
  Image reduced;
  std::string fault;
  try {
    reduced = jumpbot::decodeReducedScreenshot(bytes, bound);
  } catch (const jumpbot::Fault& f) {
    fault = f.message();
  }

  // The plain road, decoded whole and then reduced, must give the same
  // pixels and the same fault.
  Image decoded;
  std::string wholeFault;
  try {
    decoded = jumpbot::decodePng(bytes, bound);
  } catch (const jumpbot::Fault& f) {
    wholeFault = f.message();
  }
  if (!wholeFault.empty()) {
    FUZZ_CHECK(fault == wholeFault);
    return 0;  // refused: the crash handler would report it
  }
  FUZZ_CHECK(decoded.width > 0 && decoded.height > 0);
  FUZZ_CHECK(decoded.width <= jumpbot::kMaxPngSide && decoded.height <= jumpbot::kMaxPngSide);
  FUZZ_CHECK(decoded.width * decoded.height <= jumpbot::kMaxPngPixels);
  checkStorage(decoded);

  const std::int64_t width = decoded.width;
  const std::int64_t height = decoded.height;
  const PixelModel model = decoded.model;
  const Image wholeReduced = jumpbot::reduceScreenshot(std::move(decoded));
  FUZZ_CHECK(fault.empty());
  FUZZ_CHECK(reduced.model == wholeReduced.model && reduced.width == wholeReduced.width &&
             reduced.height == wholeReduced.height);
  FUZZ_CHECK(reduced.bytes == wholeReduced.bytes && reduced.words == wholeReduced.words &&
             reduced.palette == wholeReduced.palette);

  FUZZ_CHECK(reduced.width == 720);
  if (width == 720) {
    FUZZ_CHECK(reduced.height == height && reduced.model == model);
  } else {
    // h / (W / 720) + 0.7, truncated.
    const double scale = static_cast<double>(width) / 720.0;
    FUZZ_CHECK(reduced.height == static_cast<std::int64_t>(static_cast<double>(height) / scale + 0.7));
    FUZZ_CHECK(reduced.model == jumpbot::resampledModel(model));
  }
  checkStorage(reduced);

  jumpbot::fuzz::checkLocators(reduced);
  return 0;
}
