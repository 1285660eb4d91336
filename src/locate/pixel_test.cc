// Tests of getRGB and colorMatch: channels per model, a mismatched model, the tolerance.
#include "locate/pixel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fault.h"

namespace jumpbot {
namespace {

Color colorOf(PixelModel model, std::uint16_t c0, std::uint16_t c1, std::uint16_t c2,
              std::uint16_t c3) {
  Color c;
  c.model = model;
  c.channels = {c0, c1, c2, c3};
  return c;
}

TEST(GetRGBTest, ReadsStoredChannelsPerModel) {
  struct Case {
    std::string name;
    Color color;
    Rgb expected;
  };
  const std::vector<Case> cases = {
      // Half-transparent (54, 52, 92): premultiplied stays premultiplied,
      // straight stays straight; alpha is never applied.
      {"8-bit premultiplied", colorOf(PixelModel::kRGBA8Premultiplied, 27, 26, 46, 128),
       {27, 26, 46}},
      {"8-bit straight", colorOf(PixelModel::kRGBA8, 54, 52, 92, 128), {54, 52, 92}},
      // 16-bit values are not scaled down to 8 bits.
      {"16-bit premultiplied",
       colorOf(PixelModel::kRGBA16Premultiplied, 54 * 257, 52 * 257, 92 * 257, 65535),
       {54 * 257, 52 * 257, 92 * 257}},
      {"16-bit straight", colorOf(PixelModel::kRGBA16, 65535, 0, 1, 7), {65535, 0, 1}},
      // Every other model reads black whatever its value.
      {"grey 8", colorOf(PixelModel::kGray8, 54, 0, 0, 0), {0, 0, 0}},
      {"grey 16", colorOf(PixelModel::kGray16, 65535, 0, 0, 0), {0, 0, 0}},
      {"paletted", colorOf(PixelModel::kPaletted, 3, 0, 0, 0), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getRGB(c.color.model, c.color), c.expected) << c.name;
  }
}

TEST(GetRGBTest, NonRGBAModelsDoNotLookAtTheValue) {
  // A value tagged with an RGBA model, read in a grey model, is not examined.
  const Color rgba = colorOf(PixelModel::kRGBA8Premultiplied, 54, 52, 92, 255);
  EXPECT_EQ(getRGB(PixelModel::kGray8, rgba), (Rgb{0, 0, 0}));
  EXPECT_EQ(getRGB(PixelModel::kPaletted, rgba), (Rgb{0, 0, 0}));
}

TEST(GetRGBTest, RGBAModelRejectsValueOfAnotherModel) {
  const std::vector<std::pair<PixelModel, PixelModel>> mismatches = {
      {PixelModel::kRGBA8Premultiplied, PixelModel::kRGBA8},
      {PixelModel::kRGBA8, PixelModel::kRGBA16},
      {PixelModel::kRGBA16Premultiplied, PixelModel::kRGBA8Premultiplied},
      {PixelModel::kRGBA16, PixelModel::kGray16},
  };
  for (const auto& [imageModel, valueModel] : mismatches) {
    EXPECT_THROW(getRGB(imageModel, colorOf(valueModel, 1, 2, 3, 4)), Fault)
        << static_cast<int>(imageModel) << " " << static_cast<int>(valueModel);
  }
}

TEST(ColorMatchTest, StrictlyWithinToleranceOnEveryChannel) {
  const Rgb piece{54, 52, 92};
  struct Case {
    Rgb a;
    Rgb b;
    double tolerance;
    bool expected;
  };
  const std::vector<Case> cases = {
      {piece, piece, 20, true},
      {{35, 33, 73}, piece, 20, true},     // 19 below on every channel
      {{73, 71, 111}, piece, 20, true},    // 19 above on every channel
      {{34, 52, 92}, piece, 20, false},    // exactly 20 below in R
      {{54, 72, 92}, piece, 20, false},    // exactly 20 above in G
      {{54, 52, 112}, piece, 20, false},   // exactly 20 above in B
      {{74, 52, 92}, piece, 20, false},    // exactly 20 above in R
      {{54, 32, 112}, piece, 20, false},   // two channels off
      {{209, 200, 191}, {200, 200, 200}, 10, true},   // 9 is within 10
      {{210, 200, 200}, {200, 200, 200}, 10, false},  // 10 is not
      {{200, 200, 190}, {200, 200, 200}, 10, false},
      // 16-bit reading of the piece colour is far from the 8-bit reference.
      {{54 * 257, 52 * 257, 92 * 257}, piece, 20, false},
      // Tolerance 0 matches nothing, not even the same colour.
      {piece, piece, 0, false},
      // Extreme values do not overflow the difference.
      {{INT64_MIN, 0, 0}, {INT64_MAX, 0, 0}, 1e300, true},
      {{INT64_MIN, 0, 0}, {INT64_MAX, 0, 0}, 1e18, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colorMatch(c.a, c.b, c.tolerance), c.expected)
        << c.a[0] << "," << c.a[1] << "," << c.a[2] << " vs " << c.b[0] << "," << c.b[1]
        << "," << c.b[2] << " tol " << c.tolerance;
    EXPECT_EQ(colorMatch(c.b, c.a, c.tolerance), c.expected) << "swapped";
  }
}

}  // namespace
}  // namespace jumpbot
