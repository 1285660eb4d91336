// Picture: the opaque 8-bit RGB picture the tools draw on.
#pragma once

// An opaque 8-bit RGB picture, what the tools draw on: made from an Image
// or filled with one colour, drawn on, halved, and made an Image again.

#include <cstdint>
#include <vector>

#include "draw/color.h"
#include "image/image.h"

namespace jumpbot::draw {

// Rows from the top, three bytes (R, G, B) a pixel, no padding.
struct Picture {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> rgb;

  // A `width` x `height` picture filled with `colour`.
  Picture(std::int64_t width, std::int64_t height, Rgb8 colour);
  Picture() = default;

  // The first byte of row `y`.
  std::uint8_t* row(std::int64_t y) { return rgb.data() + y * width * 3; }
  const std::uint8_t* row(std::int64_t y) const { return rgb.data() + y * width * 3; }
  // The colour at (x, y), which must lie inside.
  Rgb8 at(std::int64_t x, std::int64_t y) const;
  // Sets (x, y) to `colour`; nothing outside the picture.
  void set(std::int64_t x, std::int64_t y, Rgb8 colour);
  // Fills columns [left, right) of rows [top, bottom), clipped.
  void fill(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
            Rgb8 colour);
  // Lays `colour` over rows [top, bottom) at `alpha` of 255, clipped.
  void tintRows(std::int64_t top, std::int64_t bottom, Rgb8 colour, int alpha);
  // Copies `source` with its top-left corner at (left, top), clipped.
  void paste(const Picture& source, std::int64_t left, std::int64_t top);
};

// `image` as it shows over black: the R, G and B of every pixel with its
// alpha applied, 16-bit samples cut to their high byte, grey as grey.
Picture pictureOf(const Image& image);

// `picture` at half size each way, rounded up: every pixel the rounded mean
// of the (up to) 2 x 2 pixels it covers.
Picture halved(const Picture& picture);

// `picture` as an opaque kRGBA8 Image.
Image imageOf(const Picture& picture);

}  // namespace jumpbot::draw
