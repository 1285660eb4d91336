#pragma once

#include "analysis/image.h"
#include "platform/fs.h"

namespace jumpbot {

// Encodes `image` as one PNG and writes it to `file` from its current
// position, in a single pass of writes, tuned for speed (zlib level 1, no
// scanline filtering) rather than size. The colour type follows the model:
//   kRGBA8Premultiplied, kRGBA8: truecolour 8 bits when every pixel is
//     opaque, truecolour with alpha 8 bits otherwise;
//   kRGBA16Premultiplied, kRGBA16: the same at 16 bits;
//   kGray8, kGray16: greyscale of 8 or 16 bits;
//   kPaletted: indexed colour of 8 bits with PLTE, and tRNS when some entry
//     has alpha below 255 (indices beyond the palette get opaque black).
// Premultiplied colour is converted to straight alpha, which PNG stores
// (rounded to nearest; fully transparent pixels become black).
// An image without pixels (width or height 0), or whose sample buffer does
// not match its size, is refused: nothing is written and the result is
// false. Otherwise true only when encoding and every write succeeded.
bool writePng(const Image& image, platform::File& file);

}  // namespace jumpbot
