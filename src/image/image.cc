// The size rule of the reduction to a target width (see image.h).
#include "image/image.h"

#include <limits>

namespace jumpbot {

ImageSize reducedSize(std::int64_t width, std::int64_t height, std::int64_t targetWidth) {
  if (targetWidth <= 0) return {0, 0};
  if (width <= 0 || height <= 0) return {targetWidth, 0};
  const double scale = static_cast<double>(width) / static_cast<double>(targetWidth);
  // Adding 0.7 before truncation rounds fractions from about 0.3 up: 1080 x 1921 at 720 gives
  // 1280.67 + 0.7, so 1281.
  const double h = static_cast<double>(height) / scale + 0.7;
  // Saturate rather than overflow for absurd proportions.
  constexpr double kLimit = 9.2e18;
  return {targetWidth, h >= kLimit ? std::numeric_limits<std::int64_t>::max()
                                   : static_cast<std::int64_t>(h)};
}

}  // namespace jumpbot
