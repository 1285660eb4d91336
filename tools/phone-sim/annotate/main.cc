// Draws what jumpbot's analysis sees in one screenshot: reduces the PNG to
// 720 pixels wide as a cycle does, locates the piece and the landing point,
// and writes a half-size copy (360 pixels wide) with the band at the top
// that the locators skip tinted blue, the piece ringed in red, the landing
// point ringed in green and a yellow line between them. Used to make the
// README's picture. Exits with status 1 when the file cannot be read or
// written or either point is not found, 2 on bad arguments.
//
//   annotate SCREENSHOT.png OUT.png

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/fault.h"
#include "locate/locate.h"
#include "locate/pixel.h"
#include "platform/fs.h"
#include "png/encode.h"
#include "screenshot/prepare.h"
#include "phone-sim/home/home.h"

namespace {

using jumpbot::Image;
using jumpbot::Point;

// An 8-bit RGB canvas of the reduced screenshot.
struct Canvas {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> rgb;

  void blend(std::int64_t x, std::int64_t y, int r, int g, int b, int alpha) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::uint8_t* p = &rgb[static_cast<std::size_t>((y * width + x) * 3)];
    const int colour[3] = {r, g, b};
    for (int k = 0; k < 3; ++k) {
      p[k] = static_cast<std::uint8_t>((p[k] * (255 - alpha) + colour[k] * alpha) / 255);
    }
  }

  // A ring of `radius` with a cross through its centre.
  void mark(Point at, int r, int g, int b) {
    for (std::int64_t dy = -24; dy <= 24; ++dy) {
      for (std::int64_t dx = -24; dx <= 24; ++dx) {
        const double d = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
        const bool ring = d >= 15.0 && d <= 20.0;
        const bool cross = (std::abs(dx) <= 1 || std::abs(dy) <= 1) && d <= 24.0 && d >= 6.0;
        if (ring || cross) blend(at.x + dx, at.y + dy, r, g, b, 255);
      }
    }
  }

  void line(Point from, Point to, int r, int g, int b) {
    const double length =
        std::hypot(static_cast<double>(to.x - from.x), static_cast<double>(to.y - from.y));
    const int steps = std::max(1, static_cast<int>(length));
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      const auto x = static_cast<std::int64_t>(std::lround(from.x + t * (to.x - from.x)));
      const auto y = static_cast<std::int64_t>(std::lround(from.y + t * (to.y - from.y)));
      for (std::int64_t d = -1; d <= 1; ++d) {
        blend(x + d, y, r, g, b, 255);
        blend(x, y + d, r, g, b, 255);
      }
    }
  }
};

Canvas toCanvas(const Image& image) {
  Canvas canvas{image.width, image.height, {}};
  canvas.rgb.reserve(static_cast<std::size_t>(image.width * image.height * 3));
  const int shift = image.isSixteenBit() ? 8 : 0;
  std::vector<jumpbot::Rgb> row;
  for (std::int64_t y = 0; y < image.height; ++y) {
    jumpbot::readRowRgb(image, y, &row);
    for (const jumpbot::Rgb& px : row) {
      for (const std::int64_t c : px) canvas.rgb.push_back(static_cast<std::uint8_t>(c >> shift));
    }
  }
  return canvas;
}

// The canvas at half its size (each pixel the mean of a 2 x 2 block), as
// 8-bit RGBA.
Image halved(const Canvas& canvas) {
  Image out;
  out.model = jumpbot::PixelModel::kRGBA8;
  out.width = canvas.width / 2;
  out.height = canvas.height / 2;
  out.bytes.reserve(static_cast<std::size_t>(out.width * out.height * 4));
  for (std::int64_t y = 0; y < out.height; ++y) {
    for (std::int64_t x = 0; x < out.width; ++x) {
      for (int k = 0; k < 3; ++k) {
        int sum = 0;
        for (std::int64_t dy = 0; dy < 2; ++dy) {
          for (std::int64_t dx = 0; dx < 2; ++dx) {
            const std::int64_t at = ((2 * y + dy) * canvas.width + 2 * x + dx) * 3 + k;
            sum += canvas.rgb[static_cast<std::size_t>(at)];
          }
        }
        out.bytes.push_back(static_cast<std::uint8_t>((sum + 2) / 4));
      }
      out.bytes.push_back(255);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: annotate SCREENSHOT.png OUT.png\n");
    return 2;
  }
  try {
    const std::optional<std::string> file = jumpbot::sim::readFileIfPresent(argv[1]);
    if (!file) throw jumpbot::Fault(std::string("no file ") + argv[1]);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file->data()),
                                              file->size());
    const Image reduced = jumpbot::decodeReducedScreenshot(bytes);
    const jumpbot::JumpLocation location = jumpbot::locateJump(reduced);
    if (!location.points) {
      std::fprintf(stderr, "annotate: %s: %.*s\n", argv[1],
                   static_cast<int>(location.notFound.size()), location.notFound.data());
      return 1;
    }
    Canvas canvas = toCanvas(reduced);
    const std::int64_t band = jumpbot::rowLimit(reduced.height);
    for (std::int64_t y = 0; y <= band && y < canvas.height; ++y) {
      for (std::int64_t x = 0; x < canvas.width; ++x) {
        canvas.blend(x, y, 40, 90, 220, y >= band - 2 ? 255 : 90);
      }
    }
    const jumpbot::JumpPoints& points = *location.points;
    canvas.line(points.jumpCube, points.target, 240, 200, 0);
    canvas.mark(points.jumpCube, 220, 30, 30);
    canvas.mark(points.target, 20, 170, 40);
    const Image picture = halved(canvas);
    jumpbot::sim::replaceFile(argv[2], [&](jumpbot::platform::File& out) {
      return jumpbot::writePng(picture, out);
    });
    std::printf("piece (%lld, %lld), landing point (%lld, %lld), "
                "band rows 0 to %lld of %lld x %lld\n",
                static_cast<long long>(points.jumpCube.x),
                static_cast<long long>(points.jumpCube.y),
                static_cast<long long>(points.target.x), static_cast<long long>(points.target.y),
                static_cast<long long>(band), static_cast<long long>(reduced.width),
                static_cast<long long>(reduced.height));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "annotate: %s\n", e.what());
    return 1;
  }
}
