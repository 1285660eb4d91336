// Tests of the frames' PNG layouts: the palette's colours, and which frames are taken.
#include "phone-sim/render/frame_png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "png/decode.h"
#include "base/fault.h"

namespace jumpbot::sim {
namespace {

// An opaque kRGBA8 frame whose colour at (x, y) is color(x, y).
template <typename ColorAt>
Image makeFrame(int width, int height, ColorAt color) {
  // Pixels are appended row by row with x running fastest, four bytes each, which is the order
  // frame.at(x, y) must read them back in for the comparisons below.
  Image frame;
  frame.model = PixelModel::kRGBA8;
  frame.width = width;
  frame.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::array<std::uint8_t, 3> c = color(x, y);
      frame.bytes.insert(frame.bytes.end(), {c[0], c[1], c[2], 255});
    }
  }
  return frame;
}

Image decode(const std::string& png) {
  return decodePng(std::vector<std::uint8_t>(png.begin(), png.end()));
}

TEST(FramePngTest, APaletteHoldsUpTo256ColoursExactly) {
  const Image frame = makeFrame(32, 40, [](int x, int y) {
    // The 1280 pixels run through 256 colours five times, the most that one-byte indices can tell
    // apart. Red alone makes each i distinct, while the cast wraps blue: i = 40 gives 280, stored
    // as 24.
    const int i = (y * 32 + x) % 256;
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(i),
                                       static_cast<std::uint8_t>(255 - i),
                                       static_cast<std::uint8_t>(i * 7)};
  });
  const Image image = decode(encodeFrame(frame, FrameFormat::kPalette));
  // An assertion rather than an expectation, because the loop below reads channels[0] as a palette
  // index, which means nothing in another model.
  ASSERT_EQ(image.model, PixelModel::kPaletted);
  EXPECT_EQ(image.palette.size(), 256u);
  for (std::int64_t y = 0; y < frame.height; ++y) {
    for (std::int64_t x = 0; x < frame.width; ++x) {
      const PaletteEntry& e = image.palette[image.at(x, y).channels[0]];
      const Color want = frame.at(x, y);
      // Stops at the first wrong pixel instead of reporting up to 1280 of them. The extra
      // parentheses keep the commas inside the braces from splitting the macro's arguments.
      ASSERT_EQ((std::array<int, 3>{e[0], e[1], e[2]}),
                (std::array<int, 3>{want.channels[0], want.channels[1], want.channels[2]}))
          << x << "," << y;
    }
  }
}

TEST(FramePngTest, MoreColoursAreReducedToNearbyOnes) {
  // 16384 colours, each on one pixel; plus a large area of one colour, which
  // must keep its own entry.
  const Image frame = makeFrame(128, 192, [](int x, int y) {
    // Rows 128 to 191 make 8192 pixels of one colour, a third of the frame. The gradient never
    // produces it: red 200 and green 30 would need x = 100 and y = 15, whose blue is 115, not 90.
    if (y >= 128) return std::array<std::uint8_t, 3>{200, 30, 90};
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 2),
                                       static_cast<std::uint8_t>(y * 2),
                                       static_cast<std::uint8_t>((x + y) % 256)};
  });
  const Image image = decode(encodeFrame(frame, FrameFormat::kPalette));
  ASSERT_EQ(image.model, PixelModel::kPaletted);
  EXPECT_EQ(image.palette.size(), 256u);
  double total = 0;
  int worst = 0;
  // Only the gradient rows are measured; the flat rows would pull the mean down and hide a poor
  // reduction.
  for (std::int64_t y = 0; y < 128; ++y) {
    for (std::int64_t x = 0; x < frame.width; ++x) {
      const PaletteEntry& e = image.palette[image.at(x, y).channels[0]];
      const Color want = frame.at(x, y);
      for (int k = 0; k < 3; ++k) {
        const int error = std::abs(e[k] - static_cast<int>(want.channels[k]));
        total += error;
        worst = std::max(worst, error);
      }
    }
  }
  EXPECT_LT(total / (128.0 * 128 * 3), 6.0);
  // The mean alone would let a few pixels land far from their colour, so the largest error of a
  // single channel is bounded too.
  EXPECT_LE(worst, 32);
  // Row 150 lies in the flat area, whose colour has to survive exactly, not just nearly.
  const PaletteEntry& flat = image.palette[image.at(5, 150).channels[0]];
  EXPECT_EQ((std::array<int, 3>{flat[0], flat[1], flat[2]}), (std::array<int, 3>{200, 30, 90}));
}

TEST(FramePngTest, OnlyOpaqueEightBitRgbaFramesAreTaken) {
  Image gray;
  gray.model = PixelModel::kGray8;
  gray.width = 2;
  gray.height = 2;
  // Four bytes are all that a 2 x 2 gray frame needs, so the pixel model is the only reason to
  // refuse it.
  gray.bytes.assign(4, 0);
  EXPECT_THROW(encodeFrame(gray, FrameFormat::kRGBA8), Fault);
  Image shortOfPixels = makeFrame(2, 2, [](int, int) { return std::array<std::uint8_t, 3>{}; });
  // A 2 x 2 RGBA frame needs 16 bytes. The 12 left are three whole pixels, and also just what four
  // RGB pixels would take, so the length has to be checked against the source's four channels.
  shortOfPixels.bytes.resize(12);
  EXPECT_THROW(encodeFrame(shortOfPixels, FrameFormat::kRGB8), Fault);
}

}  // namespace
}  // namespace jumpbot::sim
