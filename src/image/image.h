// Image: pixels in one of the pixel models, and the size rule of the reduction to 720 wide.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace jumpbot {

// How an image stores the colour of its pixels.
enum class PixelModel {
  kRGBA8Premultiplied,   // R, G, B, A bytes, colour already multiplied by alpha
  kRGBA8,                // R, G, B, A bytes, not premultiplied
  kRGBA16Premultiplied,  // R, G, B, A 16-bit words, premultiplied
  kRGBA16,               // R, G, B, A 16-bit words, not premultiplied
  kGray8,                // one byte per pixel
  kGray16,               // one 16-bit word per pixel
  kPaletted,             // one byte per pixel: an index into the palette
};

// 4 for the RGBA models, 1 for grey and paletted.
constexpr int samplesPerPixel(PixelModel model) {
  return model == PixelModel::kGray8 || model == PixelModel::kGray16 ||
                 model == PixelModel::kPaletted
             ? 1
             : 4;
}

// True for the two 16-bit RGBA models and 16-bit grey.
constexpr bool isSixteenBit(PixelModel model) {
  return model == PixelModel::kRGBA16Premultiplied || model == PixelModel::kRGBA16 ||
         model == PixelModel::kGray16;
}

// Bytes of one pixel stored in `model`.
constexpr int bytesPerPixel(PixelModel model) {
  return samplesPerPixel(model) * (isSixteenBit(model) ? 2 : 1);
}

// One pixel's colour value exactly as an image stores it, tagged with the
// model it is stored in. RGBA models fill all four channels; grey models and
// the paletted model use channels[0] (the grey level or the palette index).
struct Color {
  PixelModel model = PixelModel::kRGBA8Premultiplied;
  std::array<std::uint16_t, 4> channels{};
};

// A palette entry: R, G, B and A, not premultiplied (A is 255 where the file
// gave no transparency for the entry).
using PaletteEntry = std::array<std::uint8_t, 4>;

// An image with one pixel model, stored contiguously row by row from the top
// without padding. Its bounds start at (0, 0).
struct Image {
  PixelModel model = PixelModel::kRGBA8Premultiplied;
  std::int64_t width = 0;
  std::int64_t height = 0;
  // 8-bit models and the paletted model: samplesPerPixel() bytes per pixel.
  std::vector<std::uint8_t> bytes;
  // 16-bit models: samplesPerPixel() words per pixel, in host byte order.
  std::vector<std::uint16_t> words;
  // Paletted model only.
  std::vector<PaletteEntry> palette;

  // 4 for the RGBA models, 1 for grey and paletted.
  int samplesPerPixel() const { return jumpbot::samplesPerPixel(model); }
  // True for the two 16-bit RGBA models and 16-bit grey.
  bool isSixteenBit() const { return jumpbot::isSixteenBit(model); }

  // The stored colour value of the pixel at (x, y), which must lie inside
  // the bounds.
  Color at(std::int64_t x, std::int64_t y) const {
    const int n = samplesPerPixel();
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) * static_cast<std::size_t>(n);
    Color c;
    c.model = model;
    if (isSixteenBit()) {
      for (int k = 0; k < n; ++k) c.channels[k] = words[i + k];
    } else {
      for (int k = 0; k < n; ++k) c.channels[k] = bytes[i + k];
    }
    return c;
  }
};

// The width and height of an image, in pixels.
struct ImageSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The width, in pixels, that every screenshot is reduced to before it is
// analysed (jump.720.png).
inline constexpr std::int64_t kReducedWidth = 720;

// The size of a `width` x `height` image reduced to `targetWidth` pixels wide
// with its height in proportion: with s = width / targetWidth in double
// precision, the height is h / s + 0.7 truncated toward zero. An empty source
// (width or height not positive) gives a height of 0.
ImageSize reducedSize(std::int64_t width, std::int64_t height,
                      std::int64_t targetWidth = kReducedWidth);

}  // namespace jumpbot
