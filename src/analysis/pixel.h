#pragma once

#include "analysis/image.h"
#include "main/types.h"

namespace jumpbot {

// The Rgb of colour value `c` read in model `m`: the stored R, G and B of the
// four RGBA models as they are (premultiplied ones stay premultiplied, 16-bit
// ones are not scaled), (0, 0, 0) for every other model. Raises a Fault when
// `m` is an RGBA model and `c` is stored in another model.
Rgb getRGB(PixelModel m, const Color& c);

// True when `a` and `b` differ by strictly less than `tolerance` on each of
// R, G and B (the differences taken as integers, compared in double).
bool colorMatch(const Rgb& a, const Rgb& b, double tolerance);

}  // namespace jumpbot
