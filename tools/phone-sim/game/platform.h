// Platforms: their colours and which points lie on their top face.
#pragma once

// Platforms: their colours and which points lie on their top face.

#include "draw/color.h"
#include "phone-sim/game/game.h"

namespace jumpbot::sim {

// The colours of one platform: a light top face and two darker sides (the
// left and right halves of a cylinder's side).
struct PlatformColors {
  draw::Rgb8 top;
  draw::Rgb8 left;
  draw::Rgb8 right;
};

// The number of palette entries; Platform::color lies in [0, kPaletteSize).
inline constexpr int kPaletteSize = 8;

// The colours of palette entry `index`, which must lie in the palette.
PlatformColors platformColors(int index);

// Whether (x, y) lies on the top face of `platform`: inside its rhombus
// (box) or ellipse (cylinder), the border included.
bool onTopFace(const Platform& platform, double x, double y);

}  // namespace jumpbot::sim
