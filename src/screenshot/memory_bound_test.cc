// Tests of the memory bound: screenshots pass, images beyond it are refused, the scans counted.
#include "screenshot/memory_bound.h"

#include <gtest/gtest.h>

#include <string>

#include "base/buffer_cache.h"
#include "locate/locate.h"
#include "png/texts.h"
#include "resample/resample.h"
#include "testing/fault.h"

namespace jumpbot {
namespace {

const std::string kTooLarge(kImageTooLargeText);
const std::string kTooNarrow(kTooNarrowText);

TEST(AnalysisBoundTest, ScreenshotsPassAndImagesBeyondTheBoundAreRefused) {
  using M = PixelModel;
  struct Case {
    const char* name;
    std::int64_t fileBytes;
    std::int64_t chunkCacheBytes;  // what the decoder may cache of its chunks
    PngLayout layout;
    std::string refusal;  // empty: accepted
  };
  constexpr std::int64_t kMiB = std::int64_t{1} << 20;
  const Case cases[] = {
      {"phone, 8-bit RGBA", 3 * kMiB, 0, {1080, 2340, 4, 8, false, M::kRGBA8}, ""},
      {"large phone, 16-bit RGBA", 30 * kMiB, 0, {1440, 3200, 4, 16, false, M::kRGBA16}, ""},
      {"4K phone, RGB", 20 * kMiB, 0, {2160, 3840, 3, 8, true, M::kRGBA8Premultiplied}, ""},
      {"small phone, paletted", kMiB, 0, {540, 960, 1, 8, false, M::kPaletted}, ""},
      {"exactly 720 wide, tall grey", kMiB, 0, {720, 40000, 1, 8, false, M::kGray8}, ""},
      // The 84-byte 1 x 64 palette PNG widens to 720 x 46080 16-bit RGBA:
      // 253 MiB of result, and as much again to write it.
      {"1 x 64 paletted", 84, 0, {1, 64, 1, 8, false, M::kPaletted}, kTooNarrow},
      // 256 MiB decoded and 512 MiB between the two passes.
      {"721 x 46537, 16-bit RGBA", 261 << 10, 0, {721, 46537, 4, 16, false, M::kRGBA16}, kTooLarge},
      {"721 x 46537, 8-bit grey", 261 << 10, 0, {721, 46537, 1, 8, false, M::kGray8}, ""},
      // Wider than 2400 times its height: nothing to reduce, but the rows
      // alone that the decoder holds are 128 MiB each.
      {"2^24 x 2, 16-bit RGBA", kMiB, 0, {1 << 24, 2, 4, 16, false, M::kRGBA16}, kTooLarge},
      {"2^24 x 2, grey", kMiB, 0, {1 << 24, 2, 1, 8, false, M::kGray8}, ""},
      // The longest file read, with what decoding it caches of its chunks.
      {"small image, longest file, chunks at their limits", 384 * kMiB, 128 * kMiB,
       {1080, 1920, 4, 8, false, M::kRGBA8}, kTooLarge},
      // A decoder's chunks at their limits: a phone's screenshot stays in.
      {"phone, chunks at their limits", 3 * kMiB, 128 * kMiB,
       {1080, 2340, 4, 8, false, M::kRGBA8}, ""},
      // The widest image the reduction takes, 64 rows: its rows read ahead
      // and 72 MiB of text chunks with the longest file read.
      {"153600 x 64, text chunks, longest file", 384 * kMiB, 72 * kMiB,
       {153600, 64, 4, 8, false, M::kRGBA8}, kTooLarge},
      {"153600 x 64, text chunks", 300 * kMiB, 72 * kMiB, {153600, 64, 4, 8, false, M::kRGBA8}, ""},
      {"narrow, beyond the pixel bound", kMiB, 0, {2, 50000, 1, 8, false, M::kGray8}, kTooNarrow},
  };
  for (const Case& c : cases) {
    const std::int64_t peak = analysisPeakBytes(c.fileBytes, c.chunkCacheBytes, c.layout);
    if (c.refusal.empty()) {
      EXPECT_LE(peak, kMaxAnalysisBytes) << c.name;
      EXPECT_NO_THROW(checkAnalysisBound(c.fileBytes, c.chunkCacheBytes, c.layout)) << c.name;
    } else {
      EXPECT_EQ(test::faultMessage(
                    [&] { checkAnalysisBound(c.fileBytes, c.chunkCacheBytes, c.layout); }),
                c.refusal)
          << c.name << ": " << peak;
    }
  }
}

// The bound counts what the locators say they hold, on top of the reduced
// screenshot they scan; grey screenshots, one byte a pixel, are where it
// counts most.
TEST(AnalysisBoundTest, CoversTheScansAsTheLocatorsStateThem) {
  using M = PixelModel;
  const PngLayout layouts[] = {
      {720, 40000, 1, 8, false, M::kGray8},   // as decoded
      {1080, 60000, 1, 8, false, M::kGray8},  // reduced to 720 x 40000
      {1080, 2340, 4, 8, false, M::kRGBA8},
      {721, 3000, 1, 16, false, M::kGray16},
  };
  for (const PngLayout& layout : layouts) {
    const ImageSize reduced = reducedSize(layout.width, layout.height);
    const bool unchanged = reduced.width == layout.width && reduced.height == layout.height;
    const PixelModel model = unchanged ? layout.model : resampledModel(layout.model);
    const std::int64_t image = reduced.width * reduced.height * bytesPerPixel(model);
    EXPECT_GE(analysisHeapBytes(1 << 20, 0, layout),
              image + locateJumpBytes(reduced.width, reduced.height))
        << layout.width << " x " << layout.height;
  }
}

// The buffers earlier analyses left in the cache stay for a phone's
// screenshot and are freed for a file they would take past the limit; a
// file beyond it alone is refused whatever the cache holds.
TEST(AnalysisBoundTest, FreesTheCachedBuffersOnlyWhereTheyWouldPassTheLimit) {
  constexpr std::int64_t kMiB = std::int64_t{1} << 20;
  const PngLayout phone{1080, 2340, 4, 8, false, PixelModel::kRGBA8};
  const PngLayout large{4096, 4096, 4, 16, false, PixelModel::kRGBA16};
  releaseCachedBuffers();
  { const CachedBuffer given(kMiB); }
  ASSERT_EQ(cachedBufferBytes(), static_cast<std::size_t>(kMiB));

  admitAnalysis(3 * kMiB, 0, phone);
  EXPECT_EQ(cachedBufferBytes(), static_cast<std::size_t>(kMiB));
  // The peak grows with the file's length byte for byte: the longest file
  // accepted alone.
  const std::int64_t longest = kMaxAnalysisBytes - analysisPeakBytes(0, 0, large);
  ASSERT_EQ(analysisPeakBytes(longest, 0, large), kMaxAnalysisBytes);
  admitAnalysis(longest - kMiB, 0, large);  // just room for the cache
  EXPECT_EQ(cachedBufferBytes(), static_cast<std::size_t>(kMiB));
  EXPECT_EQ(test::faultMessage([&] { admitAnalysis(longest + 1, 0, large); }), kTooLarge);
  EXPECT_EQ(cachedBufferBytes(), static_cast<std::size_t>(kMiB));
  admitAnalysis(longest - kMiB + 1, 0, large);
  EXPECT_EQ(cachedBufferBytes(), 0u);
}

}  // namespace
}  // namespace jumpbot
