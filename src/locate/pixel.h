// Pixel reading as the locators do it: getRGB, colorMatch and whole rows as Rgb.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "locate/absolute_difference.h"
#include "image/image.h"

namespace jumpbot {

// The R, G and B channels of one pixel as getRGB reads them: 0 to 255 for the
// 8-bit models, 0 to 65535 for the 16-bit ones, (0, 0, 0) otherwise.
using Rgb = std::array<std::int64_t, 3>;

// The Rgb of colour value `c` read in model `m`: the stored R, G and B of the
// four RGBA models as they are (premultiplied ones stay premultiplied, 16-bit
// ones are not scaled), (0, 0, 0) for every other model. Raises a Fault when
// `m` is an RGBA model and `c` is stored in another model.
inline Rgb getRGB(PixelModel m, const Color& c);

// True when `a` and `b` differ by strictly less than `tolerance` on each of
// R, G and B (the differences taken as integers, compared in double).
inline bool colorMatch(const Rgb& a, const Rgb& b, double tolerance);

// Sets *rgb to getRGB of every pixel of row `y` of `image`, from x = 0 to
// the right edge (resized to the image's width). The scans read a row
// through this, with the row's layout decided once rather than per pixel.
void readRowRgb(const Image& image, std::int64_t y, std::vector<Rgb>* rgb);

// getRGB and colorMatch are defined here so that the scans, which call them for every pixel,
// can inline them.

namespace pixel_detail {

// Raises the Fault for a colour value read in a model it is not stored in.
[[noreturn]] void raiseModelMismatch();

}  // namespace pixel_detail

inline Rgb getRGB(PixelModel m, const Color& c) {
  switch (m) {
    case PixelModel::kRGBA8Premultiplied:
    case PixelModel::kRGBA8:
    case PixelModel::kRGBA16Premultiplied:
    case PixelModel::kRGBA16:
      // The stored channels are only meaningful in the model they were
      // stored in; reading them as another model would give wrong colours.
      if (c.model != m) pixel_detail::raiseModelMismatch();
      return {c.channels[0], c.channels[1], c.channels[2]};
    case PixelModel::kGray8:
    case PixelModel::kGray16:
    case PixelModel::kPaletted:
      break;
  }
  return {0, 0, 0};
}

inline bool colorMatch(const Rgb& a, const Rgb& b, double tolerance) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(absoluteDifference(a[i], b[i]) < tolerance)) return false;
  }
  return true;
}

}  // namespace jumpbot
