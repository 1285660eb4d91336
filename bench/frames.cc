// The benchmarks' generated screenshots: the scene drawn, noise added, encoded as PNG.
#include "frames.h"

#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "png/spng_context.h"

namespace jumpbot::bench {

namespace {

struct Colour {
  int r = 0;
  int g = 0;
  int b = 0;
};

// The piece's colour, which the piece scan looks for.
constexpr Colour kPieceColour{54, 52, 92};

// An RGBA picture being drawn, opaque everywhere.
class Canvas {
 public:
  Canvas(std::int64_t width, std::int64_t height)
      : width_(width), rgba_(static_cast<std::size_t>(width * height * 4), 255),
        height_(height) {}

  std::vector<std::uint8_t>& rgba() { return rgba_; }

  void set(std::int64_t x, std::int64_t y, Colour c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::size_t i = static_cast<std::size_t>((y * width_ + x) * 4);
    rgba_[i] = static_cast<std::uint8_t>(c.r);
    rgba_[i + 1] = static_cast<std::uint8_t>(c.g);
    rgba_[i + 2] = static_cast<std::uint8_t>(c.b);
  }

  void fillRect(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Colour c) {
    for (std::int64_t y = y0; y < y1; ++y) {
      for (std::int64_t x = x0; x < x1; ++x) set(x, y, c);
    }
  }

  // An ellipse centred at (cx, cy) with half-axes rx and ry.
  void fillEllipse(std::int64_t cx, std::int64_t cy, std::int64_t rx, std::int64_t ry, Colour c) {
    for (std::int64_t y = cy - ry; y <= cy + ry; ++y) {
      for (std::int64_t x = cx - rx; x <= cx + rx; ++x) {
        const double dx = static_cast<double>(x - cx) / static_cast<double>(rx);
        const double dy = static_cast<double>(y - cy) / static_cast<double>(ry);
        if (dx * dx + dy * dy <= 1) set(x, y, c);
      }
    }
  }

 private:
  std::int64_t width_;
  std::vector<std::uint8_t> rgba_;
  std::int64_t height_;
};

// Positions and sizes given for a 1080 x 2340 screen, mapped to the canvas:
// x and sizes follow the width, y the height.
struct Scale {
  double sx = 1;
  double sy = 1;
  std::int64_t x(double v) const { return std::llround(v * sx); }
  std::int64_t y(double v) const { return std::llround(v * sy); }
  std::int64_t size(double v) const { return std::max<std::int64_t>(1, std::llround(v * sx)); }
};

// A box seen from above at an angle: a diamond top face centred at (cx, cy)
// with half-width hw and half-height hh, over two side faces `depth` high.
void drawBox(Canvas& canvas, std::int64_t cx, std::int64_t cy, std::int64_t hw, std::int64_t hh,
             std::int64_t depth, Colour top, Colour left, Colour right) {
  for (std::int64_t x = cx - hw; x <= cx + hw; ++x) {
    const std::int64_t dx = x < cx ? cx - x : x - cx;
    const std::int64_t edge = cy + hh * (hw - dx) / hw;  // lower edge of the top face
    for (std::int64_t y = edge; y < edge + depth; ++y) canvas.set(x, y, x < cx ? left : right);
    for (std::int64_t y = cy - hh * (hw - dx) / hw; y <= edge; ++y) canvas.set(x, y, top);
  }
}

// A cylinder seen from above at an angle: an elliptic top face over its side.
void drawCylinder(Canvas& canvas, std::int64_t cx, std::int64_t cy, std::int64_t rx,
                  std::int64_t ry, std::int64_t depth, Colour top, Colour side) {
  canvas.fillEllipse(cx, cy + depth, rx, ry, side);
  canvas.fillRect(cx - rx, cy, cx + rx + 1, cy + depth, side);
  canvas.fillEllipse(cx, cy, rx, ry, top);
}

// The piece standing with its foot at (cx, footY): a round head over a body
// that widens downwards.
void drawPiece(Canvas& canvas, const Scale& s, std::int64_t cx, std::int64_t footY) {
  canvas.fillEllipse(cx, footY + s.size(6), s.size(70), s.size(26), Colour{120, 122, 140});
  const std::int64_t bodyHeight = s.size(150);
  for (std::int64_t y = footY - bodyHeight; y < footY; ++y) {
    const std::int64_t half = s.size(30) + (y - (footY - bodyHeight)) * s.size(18) / bodyHeight;
    canvas.fillRect(cx - half, y, cx + half + 1, y + 1, kPieceColour);
  }
  canvas.fillEllipse(cx, footY - bodyHeight - s.size(40), s.size(36), s.size(36),
                     Colour{58, 56, 98});
}

// A small, fast, reproducible random source (xorshift64*).
class Noise {
 public:
  explicit Noise(NoiseSettings settings) : settings_(settings) {}

  // The change of one channel.
  int next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const std::uint64_t v = state_ * 0x2545F4914F6CDD1DULL;
    if ((v >> 56) >= settings_.chance) return 0;
    const int step = static_cast<int>((v >> 24) % static_cast<std::uint64_t>(settings_.levels)) + 1;
    return (v >> 40) & 1 ? step : -step;
  }

 private:
  NoiseSettings settings_;
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

std::vector<std::uint8_t> drawScene(std::int64_t width, std::int64_t height, NoiseSettings noise) {
  Canvas canvas(width, height);
  const Scale s{static_cast<double>(width) / 1080, static_cast<double>(height) / 2340};
  // Background: a vertical gradient from light grey-blue to a deeper blue.
  for (std::int64_t y = 0; y < height; ++y) {
    const double t = static_cast<double>(y) / static_cast<double>(std::max<std::int64_t>(1, height - 1));
    const Colour c{static_cast<int>(214 - 64 * t), static_cast<int>(216 - 56 * t),
                   static_cast<int>(228 - 38 * t)};
    canvas.fillRect(0, y, width, y + 1, c);
  }
  // The score in the top-left corner, above the rows that the scans read.
  const Colour ink{40, 40, 48};
  canvas.fillRect(s.x(60), s.y(120), s.x(84), s.y(230), ink);
  canvas.fillRect(s.x(110), s.y(120), s.x(180), s.y(140), ink);
  canvas.fillRect(s.x(160), s.y(140), s.x(180), s.y(175), ink);
  canvas.fillRect(s.x(110), s.y(175), s.x(180), s.y(195), ink);
  canvas.fillRect(s.x(110), s.y(195), s.x(130), s.y(230), ink);
  canvas.fillRect(s.x(110), s.y(210), s.x(180), s.y(230), ink);

  // The next platform (the landing point), the one the piece stands on and
  // an earlier one further down.
  drawBox(canvas, s.x(770), s.y(1180), s.size(200), s.size(115), s.size(100),
          Colour{246, 246, 246}, Colour{196, 196, 200}, Colour{170, 170, 178});
  drawBox(canvas, s.x(300), s.y(1640), s.size(210), s.size(120), s.size(110),
          Colour{236, 178, 96}, Colour{196, 140, 70}, Colour{170, 118, 58});
  drawCylinder(canvas, s.x(700), s.y(2020), s.size(170), s.size(95), s.size(120),
               Colour{120, 200, 160}, Colour{84, 160, 124});
  drawPiece(canvas, s, s.x(300), s.y(1650));

  Noise random(noise);
  std::vector<std::uint8_t>& rgba = canvas.rgba();
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    for (std::size_t k = 0; k < 3; ++k) {
      rgba[i + k] = static_cast<std::uint8_t>(std::clamp(rgba[i + k] + random.next(), 0, 255));
    }
  }
  return std::move(rgba);
}

std::vector<unsigned char> encodeScreenshot(const std::vector<std::uint8_t>& rgba,
                                            std::int64_t width, std::int64_t height) {
  SpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx || spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1) != 0) return {};
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return {};
  if (spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG,
                        SPNG_ENCODE_FINALIZE) != 0) {
    return {};
  }
  int err = 0;
  std::size_t length = 0;
  std::unique_ptr<void, FreeDeleter> png(spng_get_png_buffer(ctx.get(), &length, &err));
  if (!png || err != 0) return {};
  const auto* bytes = static_cast<const unsigned char*>(png.get());
  return std::vector<unsigned char>(bytes, bytes + length);
}

}  // namespace jumpbot::bench
