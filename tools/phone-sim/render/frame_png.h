// Writing the phone's screen as a screenshot PNG, in the layouts phones and tools produce.
#pragma once

// Writing the phone's screen as the PNG file that a screenshot command
// leaves behind, in the layouts phones and image tools produce, or spoiled
// on purpose.

#include <optional>
#include <string>
#include <string_view>

#include "image/image.h"

namespace jumpbot::sim {

// The PNG layouts a screenshot can be written in.
enum class FrameFormat {
  kRGBA8,       // truecolour with alpha, 8 bits, though every pixel is opaque
  kRGB8,        // truecolour, 8 bits
  kRGBA16,      // truecolour with alpha, 16 bits (each 8-bit value times 257)
  kRGB16,       // truecolour, 16 bits
  kGray8,       // greyscale, 8 bits
  kGray16,      // greyscale, 16 bits
  kPalette,     // indexed colour, 8 bits, at most 256 entries
  kInterlaced,  // truecolour with alpha, 8 bits, Adam7 interlaced
};

// The format named "rgba8", "rgb8", "rgba16", "rgb16", "gray8", "gray16",
// "palette" or "interlaced"; the empty text names kRGBA8. nullopt for any
// other text.
std::optional<FrameFormat> parseFrameFormat(std::string_view text);

// The ways a screenshot can be spoiled.
enum class Corruption {
  kNone,
  kEmpty,  // an empty file
  kCut,    // a PNG that ends in the middle of its image data
  kText,   // a line of plain text
};

// The corruption named "empty", "cut" or "text"; the empty text names
// kNone. nullopt for any other text.
std::optional<Corruption> parseCorruption(std::string_view text);

// `frame`, an opaque 8-bit RGBA image (kRGBA8, or kRGBA8Premultiplied, which
// is the same for opaque pixels), encoded as one PNG file in `format`. Grey
// is the luma 0.299 R + 0.587 G + 0.114 B, rounded. The palette holds every
// colour of the frame when there are no more than 256; otherwise the colours
// are reduced by median cut. Raises a Fault when the frame is not such an
// image or encoding fails.
std::string encodeFrame(const Image& frame, FrameFormat format);

// The file `png` (a PNG as encodeFrame gives it) spoiled by `corruption`:
// empty; cut in the middle of the data of its first IDAT chunk; or replaced
// by a line of text. kNone leaves it as it is.
std::string corruptPng(std::string png, Corruption corruption);

}  // namespace jumpbot::sim
