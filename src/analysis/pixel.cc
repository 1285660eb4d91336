#include "analysis/pixel.h"

#include <cmath>
#include <cstddef>

#include "main/fault.h"

namespace jumpbot {

Rgb getRGB(PixelModel m, const Color& c) {
  switch (m) {
    case PixelModel::kRGBA8Premultiplied:
    case PixelModel::kRGBA8:
    case PixelModel::kRGBA16Premultiplied:
    case PixelModel::kRGBA16:
      // The stored channels are only meaningful in the model they were
      // stored in; reading them as another model would give wrong colours.
      if (c.model != m) throw Fault("getRGB: colour value is not in the image's pixel model");
      return {c.channels[0], c.channels[1], c.channels[2]};
    case PixelModel::kGray8:
    case PixelModel::kGray16:
    case PixelModel::kPaletted:
      break;
  }
  return {0, 0, 0};
}

namespace {

// |a - b| as a double. The magnitude is formed in unsigned arithmetic so
// that no pair of values overflows; for every difference that fits in a
// signed 64-bit integer this equals fabs(double(a - b)).
double absoluteDifference(std::int64_t a, std::int64_t b) {
  const auto ua = static_cast<std::uint64_t>(a);
  const auto ub = static_cast<std::uint64_t>(b);
  return static_cast<double>(a >= b ? ua - ub : ub - ua);
}

}  // namespace

bool colorMatch(const Rgb& a, const Rgb& b, double tolerance) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(absoluteDifference(a[i], b[i]) < tolerance)) return false;
  }
  return true;
}

}  // namespace jumpbot
