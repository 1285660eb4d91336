// The platforms' colours and their top faces (see platform.h).
#include "phone-sim/game/platform.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace jumpbot::sim {

namespace {

// Top-face colours. Every one, and every side colour made from it, keeps
// R + G at 200 or more, so neither it nor any blend of it with another such
// colour comes near the piece's colour; and each differs from every row of
// the background by 40 or more in at least one channel.
constexpr std::array<draw::Rgb8, kPaletteSize> kTops{{
    {248, 132, 112},  // coral
    {128, 214, 160},  // mint
    {132, 190, 240},  // sky
    {242, 218, 112},  // lemon
    {192, 162, 232},  // lavender
    {246, 172, 84},   // orange
    {206, 176, 140},  // sand
    {240, 150, 190},  // pink
}};

// How much darker the sides are than the top.
constexpr double kLeftShade = 0.84;
constexpr double kRightShade = 0.68;

draw::Rgb8 shade(draw::Rgb8 color, double factor) {
  draw::Rgb8 out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(std::lround(static_cast<double>(color[i]) * factor));
  }
  return out;
}

}  // namespace

PlatformColors platformColors(int index) {
  draw::Rgb8 top = kTops[static_cast<std::size_t>(index)];
  return {top, shade(top, kLeftShade), shade(top, kRightShade)};
}

bool onTopFace(const Platform& platform, double x, double y) {
  const double u = (x - platform.x) / platform.halfWidth;
  const double v = (y - platform.y) / platform.halfDepth;
  if (platform.shape == PlatformShape::kBox) return std::fabs(u) + std::fabs(v) <= 1;
  return u * u + v * v <= 1;
}

}  // namespace jumpbot::sim
