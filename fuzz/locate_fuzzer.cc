// Both locators and the press time on a whole reduced screenshot, 720
// pixels wide, of any height and pixel model, with the checks of
// locate_checks.h. The image is described compactly, so that a phone-sized
// frame is a small input:
//   byte 0       the pixel model, one of the seven (value modulo 7)
//   bytes 1, 2   the height, little-endian, modulo kMaxHeight + 1
//   paletted:    one byte, the number of palette entries less one, then
//                that many entries of R, G, B, A
//   then runs:   two bytes, little-endian, the run's length less one, and
//                one pixel's samples (a 16-bit sample in two bytes,
//                little-endian; a palette index modulo the entries),
//                painted from the top left in reading order.
// Pixels after the last run take its colour (zeros without one).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "image/image.h"
#include "locate_checks.h"

namespace {

using jumpbot::Image;
using jumpbot::PixelModel;

constexpr std::int64_t kWidth = 720;
// Taller than any phone's screen reduced to 720 wide (a 9 : 21 screen is
// 1680 rows).
constexpr std::int64_t kMaxHeight = 2400;

constexpr PixelModel kModels[] = {
    PixelModel::kRGBA8Premultiplied, PixelModel::kRGBA8, PixelModel::kRGBA16Premultiplied,
    PixelModel::kRGBA16,             PixelModel::kGray8, PixelModel::kGray16,
    PixelModel::kPaletted,
};

// Reads the input from the front; past its end every read gives zeros.
struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;

  bool empty() const { return at >= bytes.size(); }
  std::uint8_t byte() { return at < bytes.size() ? bytes[at++] : 0; }
  std::uint16_t word() {
    const std::uint8_t low = byte();
    return static_cast<std::uint16_t>(low | byte() << 8);
  }
};

// Pixels `from` to `to` of `samples` samples each at `out` set to `pixel`:
// the first one written, then copied forward in doubling blocks.
template <typename Sample>
void paintRun(Sample* out, std::size_t from, std::size_t to, const Sample* pixel, int samples) {
  if (from >= to) return;
  const auto n = static_cast<std::size_t>(samples);
  Sample* begin = out + from * n;
  std::copy(pixel, pixel + n, begin);
  const std::size_t total = (to - from) * n;
  for (std::size_t done = n; done < total;) {
    const std::size_t block = std::min(done, total - done);
    std::memcpy(begin + done, begin, block * sizeof(Sample));
    done += block;
  }
}

Image imageFrom(Reader& in) {
  Image image;
  image.model = kModels[in.byte() % std::size(kModels)];
  image.width = kWidth;
  image.height = in.word() % (kMaxHeight + 1);
  const int samples = image.samplesPerPixel();
  const auto count = static_cast<std::size_t>(image.width * image.height * samples);
  if (image.model == PixelModel::kPaletted) {
    image.palette.resize(std::size_t{in.byte()} + 1);
    for (jumpbot::PaletteEntry& entry : image.palette) {
      for (std::uint8_t& channel : entry) channel = in.byte();
    }
  }
  if (image.isSixteenBit()) {
    image.words.resize(count);
  } else {
    image.bytes.resize(count);
  }

  std::uint16_t colour[4] = {0, 0, 0, 0};
  const auto pixels = static_cast<std::size_t>(image.width * image.height);
  std::size_t filled = 0;
  const auto paint = [&](std::size_t to) {
    if (image.isSixteenBit()) {
      paintRun(image.words.data(), filled, to, colour, samples);
    } else {
      std::uint8_t bytes[4];
      std::copy(colour, colour + 4, bytes);
      paintRun(image.bytes.data(), filled, to, bytes, samples);
    }
    filled = to;
  };
  while (filled < pixels && !in.empty()) {
    const std::size_t length = std::size_t{in.word()} + 1;
    for (int k = 0; k < samples; ++k) {
      if (image.isSixteenBit()) {
        colour[k] = in.word();
      } else if (image.model == PixelModel::kPaletted) {
        colour[k] = static_cast<std::uint16_t>(in.byte() % image.palette.size());
      } else {
        colour[k] = in.byte();
      }
    }
    paint(std::min(pixels, filled + length));
  }
  paint(pixels);
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{std::span<const std::uint8_t>(data, size)};
  const Image image = imageFrom(in);
  jumpbot::fuzz::checkLocators(image);
  return 0;
}
