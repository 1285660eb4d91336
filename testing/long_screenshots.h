// Screenshots that are small images in long files, for the tests of the memory bound.
#pragma once

// Screenshot files that are small images but long files, or that hold much
// in their chunks, for the tests of the memory bound. Header-only: its
// users link the screenshot step, which the kit itself does not.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "png/decode.h"
#include "screenshot/memory_bound.h"
#include "testing/png.h"

namespace jumpbot::test {

struct LongScreenshot {
  std::string name;
  std::vector<std::uint8_t> png;  // without padding after IEND
};

// The widest image the reduction takes, 64 rows high, with eight text
// chunks of nearly 8 MiB (as many as the decoder's cache takes) before its
// image data; and a 16-bit RGBA image of 4096 x 4096, decoded whole.
inline std::vector<LongScreenshot> longScreenshots() {
  const std::vector<std::vector<std::uint8_t>> texts(8, compressedTextChunk((8 << 20) - 1024));
  return {{"153600 x 64 RGBA8, 64 MiB of text", zeroPng(153600, 64, 8, 6, texts)},
          {"4096 x 4096 RGBA16", zeroPng(4096, 4096, 16, 6)}};
}

// The largest padding after IEND with which `png` is still analysed: its
// bound grows with the file's length byte for byte, up to the longest
// file read.
inline std::size_t largestAcceptedPadding(const std::vector<std::uint8_t>& png) {
  const PngRowReader reader(png);
  const std::int64_t peak = analysisPeakBytes(static_cast<std::int64_t>(png.size()),
                                              pngChunkCacheBytes(png), reader.layout());
  const std::int64_t byBound = kMaxAnalysisBytes - peak;
  const std::int64_t byRead = static_cast<std::int64_t>(kMaxScreenshotFileBytes - png.size());
  return static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(byBound, byRead)));
}

}  // namespace jumpbot::test
