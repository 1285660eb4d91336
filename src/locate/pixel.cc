// Pixel rows read as Rgb in their model (see pixel.h).
#include "locate/pixel.h"

#include <string>

#include "locate/texts.h"
#include "base/fault.h"

namespace jumpbot {

namespace pixel_detail {

// Defined here rather than inline, so pixel.h needs neither the fault nor the text header.
void raiseModelMismatch() {
  throw Fault(std::string(kWrongPixelModelText));
}

}  // namespace pixel_detail

namespace {

// readRowRgb for stored samples of type T, `n` per pixel.
template <typename T, int n>
void readRow(PixelModel model, const T* row, std::size_t width, Rgb* out) {
  Color c;
  // Tagging the colour with the same model that getRGB is given means its mismatch check cannot
  // raise here.
  c.model = model;
  for (std::size_t x = 0; x < width; ++x) {
    // With n = 1 only channel 0 is set; getRGB reads no channels for grey or paletted models.
    for (int k = 0; k < n; ++k) c.channels[k] = row[x * n + k];
    out[x] = getRGB(model, c);
  }
}

}  // namespace

void readRowRgb(const Image& image, std::int64_t y, std::vector<Rgb>* rgb) {
  const auto width = static_cast<std::size_t>(image.width);
  rgb->resize(width);
  // Counted in samples, not bytes, so it indexes words and bytes alike; rows follow each other
  // without padding. Row 2 of a 10-wide, 4-sample image starts at 80. The caller must keep y
  // inside the image.
  const std::size_t first =
      static_cast<std::size_t>(y) * width * static_cast<std::size_t>(image.samplesPerPixel());
  if (image.isSixteenBit()) {
    if (image.samplesPerPixel() == 4) {
      readRow<std::uint16_t, 4>(image.model, image.words.data() + first, width, rgb->data());
    } else {
      readRow<std::uint16_t, 1>(image.model, image.words.data() + first, width, rgb->data());
    }
  } else if (image.samplesPerPixel() == 4) {
    readRow<std::uint8_t, 4>(image.model, image.bytes.data() + first, width, rgb->data());
  } else {
    readRow<std::uint8_t, 1>(image.model, image.bytes.data() + first, width, rgb->data());
  }
}

}  // namespace jumpbot
