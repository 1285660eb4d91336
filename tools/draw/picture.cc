// Pictures made from images, drawn on, halved and made images again (see picture.h).
#include "draw/picture.h"

#include <algorithm>
#include <cstddef>

namespace jumpbot::draw {

namespace {

// The R, G and B bytes of a stored colour as it shows over black.
Rgb8 shownColour(const Image& image, std::int64_t x, std::int64_t y) {
  const Color c = image.at(x, y);
  const auto& v = c.channels;
  switch (c.model) {
    case PixelModel::kRGBA8Premultiplied:
      return {static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
              static_cast<std::uint8_t>(v[2])};
    case PixelModel::kRGBA8: {
      // Straight alpha over black is a plain scaling, rounded down: 200 at alpha 51 gives 200 * 51
      // / 255 = 40.
      const auto over = [&](int k) { return static_cast<std::uint8_t>(v[k] * v[3] / 255); };
      return {over(0), over(1), over(2)};
    }
    case PixelModel::kRGBA16Premultiplied:
      return {static_cast<std::uint8_t>(v[0] >> 8), static_cast<std::uint8_t>(v[1] >> 8),
              static_cast<std::uint8_t>(v[2] >> 8)};
    case PixelModel::kRGBA16: {
      const auto over = [&](int k) {
        // The product is taken in unsigned 32 bits, as 65535 * 65535 = 4294836225 fits there but
        // not in a signed 32-bit int. Alpha is applied at full depth before the low byte is
        // dropped.
        return static_cast<std::uint8_t>((std::uint32_t{v[k]} * v[3] / 65535) >> 8);
      };
      return {over(0), over(1), over(2)};
    }
    case PixelModel::kGray8: {
      const auto g = static_cast<std::uint8_t>(v[0]);
      return {g, g, g};
    }
    case PixelModel::kGray16: {
      const auto g = static_cast<std::uint8_t>(v[0] >> 8);
      return {g, g, g};
    }
    case PixelModel::kPaletted: {
      // An index past the palette's end shows as black instead of reading beyond the entries.
      if (v[0] >= image.palette.size()) return {0, 0, 0};
      const PaletteEntry& e = image.palette[v[0]];
      const auto over = [&](int k) { return static_cast<std::uint8_t>(e[k] * e[3] / 255); };
      return {over(0), over(1), over(2)};
    }
  }
  return {0, 0, 0};
}

}  // namespace

Picture::Picture(std::int64_t w, std::int64_t h, Rgb8 colour)
    : width(w), height(h), rgb(static_cast<std::size_t>(w * h * 3)) {
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = colour[0];
    rgb[i + 1] = colour[1];
    rgb[i + 2] = colour[2];
  }
}

// Unlike set, this does no bounds check.
Rgb8 Picture::at(std::int64_t x, std::int64_t y) const {
  const std::uint8_t* p = row(y) + x * 3;
  return {p[0], p[1], p[2]};
}

void Picture::set(std::int64_t x, std::int64_t y, Rgb8 colour) {
  // drawShape and drawLine pass coordinates without checking them, so their clipping at the edges
  // rests on this test.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  std::uint8_t* p = row(y) + x * 3;
  p[0] = colour[0];
  p[1] = colour[1];
  p[2] = colour[2];
}

void Picture::fill(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                   Rgb8 colour) {
  // Once clamped, a rectangle wholly outside has its start at or past its end, and the loops do
  // nothing.
  left = std::max<std::int64_t>(left, 0);
  top = std::max<std::int64_t>(top, 0);
  right = std::min(right, width);
  bottom = std::min(bottom, height);
  for (std::int64_t y = top; y < bottom; ++y) {
    for (std::int64_t x = left; x < right; ++x) set(x, y, colour);
  }
}

void Picture::tintRows(std::int64_t top, std::int64_t bottom, Rgb8 colour, int alpha) {
  top = std::max<std::int64_t>(top, 0);
  bottom = std::min(bottom, height);
  for (std::int64_t y = top; y < bottom; ++y) {
    std::uint8_t* p = row(y);
    for (std::int64_t i = 0; i < width * 3; ++i) {
      // The two weights add up to 255, so for alpha from 0 to 255 the result stays within a byte:
      // 0 leaves the row as it was, 255 replaces it. A 0 under 220 at alpha 90 becomes 19800 / 255
      // = 77. Every row starts on an R byte, so i % 3 picks the matching channel.
      p[i] = static_cast<std::uint8_t>((p[i] * (255 - alpha) + colour[i % 3] * alpha) / 255);
    }
  }
}

void Picture::paste(const Picture& source, std::int64_t left, std::int64_t top) {
  for (std::int64_t y = 0; y < source.height; ++y) {
    const std::int64_t to = top + y;
    if (to < 0 || to >= height) continue;
    // The source columns [first, last) that land inside this picture. Five columns pasted at left
    // = -2 into a width of 10 give first = 2 and last = 5, and go to columns 0 to 2; at left = 8
    // they give 0 and 2.
    const std::int64_t first = std::max<std::int64_t>(0, -left);
    const std::int64_t last = std::min(source.width, width - left);
    // Nothing overlaps when the source lies wholly to one side, and the copy below needs a range
    // that isn't reversed.
    if (first >= last) continue;
    std::copy(source.row(y) + first * 3, source.row(y) + last * 3, row(to) + (left + first) * 3);
  }
}

Picture pictureOf(const Image& image) {
  Picture picture(image.width, image.height, {0, 0, 0});
  for (std::int64_t y = 0; y < image.height; ++y) {
    std::uint8_t* out = picture.row(y);
    for (std::int64_t x = 0; x < image.width; ++x, out += 3) {
      const Rgb8 c = shownColour(image, x, y);
      std::copy(c.begin(), c.end(), out);
    }
  }
  return picture;
}

Picture halved(const Picture& picture) {
  // An odd last column or row gets a block of its own: width 3 gives 2.
  const std::int64_t width = (picture.width + 1) / 2;
  const std::int64_t height = (picture.height + 1) / 2;
  Picture half(width, height, {0, 0, 0});
  for (std::int64_t y = 0; y < height; ++y) {
    std::uint8_t* out = half.row(y);
    for (std::int64_t x = 0; x < width; ++x, out += 3) {
      int sum[3] = {0, 0, 0};
      int count = 0;
      // The limits cut edge blocks down to 2 x 1, 1 x 2 or 1 x 1 pixels. As 2 * x and 2 * y always
      // lie inside the picture, count is at least 1 and the division below is sound.
      for (std::int64_t sy = 2 * y; sy < std::min(2 * y + 2, picture.height); ++sy) {
        for (std::int64_t sx = 2 * x; sx < std::min(2 * x + 2, picture.width); ++sx) {
          const std::uint8_t* p = picture.row(sy) + sx * 3;
          for (int k = 0; k < 3; ++k) sum[k] += p[k];
          ++count;
        }
      }
      // Adding count / 2 first rounds to the nearest, halves upwards: a sum of 7 over 2 pixels
      // gives (7 + 1) / 2 = 4.
      for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>((sum[k] + count / 2) / count);
    }
  }
  return half;
}

Image imageOf(const Picture& picture) {
  Image image;
  image.model = PixelModel::kRGBA8;
  image.width = picture.width;
  image.height = picture.height;
  image.bytes.resize(static_cast<std::size_t>(picture.width * picture.height * 4));
  std::uint8_t* out = image.bytes.data();
  // Both buffers are packed without padding, so one pass covers all rows, moving 3 bytes in and 4
  // out per pixel.
  for (std::size_t i = 0; i < picture.rgb.size(); i += 3, out += 4) {
    out[0] = picture.rgb[i];
    out[1] = picture.rgb[i + 1];
    out[2] = picture.rgb[i + 2];
    out[3] = 255;
  }
  return image;
}

}  // namespace jumpbot::draw
