// Draws what jumpbot's analysis sees in one screenshot: reduces the PNG to
// 720 pixels wide as a cycle does, locates the piece and the landing point,
// and writes a half-size copy (360 pixels wide) with the band at the top
// that the locators skip tinted blue, the piece ringed in magenta, the landing
// point ringed in green and a yellow line between them. Used to make the
// README's picture. Exits with status 1 when the file cannot be read or
// written or either point is not found, 2 on bad arguments.
//
//   annotate SCREENSHOT.png OUT.png

#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string>

#include "base/fault.h"
#include "draw/marks.h"
#include "draw/picture.h"
#include "locate/locate.h"
#include "platform/fs.h"
#include "png/encode.h"
#include "screenshot/prepare.h"
#include "phone-sim/home/home.h"

namespace {

using jumpbot::Image;
using jumpbot::draw::Rgb8;

constexpr Rgb8 kBand{40, 90, 220};
constexpr Rgb8 kLine{240, 200, 0};
constexpr Rgb8 kTarget{20, 170, 40};
// How much the band's shade covers, of 255; its last three rows are solid.
constexpr int kBandAlpha = 90;
constexpr std::int64_t kBandEdge = 3;
// The marks, drawn at the reduced screenshot's scale: a ring, and a cross
// whose arms run from inside the ring to beyond it, leaving the centre
// pixel itself clear.
const jumpbot::draw::MarkStyle kMark{{15, 20, 1, 6, 24}, std::nullopt, {0, 0, 0}};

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
    namespace draw = jumpbot::draw;
    draw::Picture canvas = draw::pictureOf(reduced);
    const std::int64_t band = jumpbot::rowLimit(reduced.height);
    canvas.tintRows(0, band - kBandEdge + 1, kBand, kBandAlpha);
    canvas.fill(0, band - kBandEdge + 1, canvas.width, band + 1, kBand);
    const jumpbot::JumpPoints& points = *location.points;
    draw::drawLine(canvas, points.jumpCube, points.target, {draw::Pen::Shape::kPlus, 1}, kLine,
                   draw::LineSteps::kLength);
    draw::drawMark(canvas, points.jumpCube, kMark, draw::kPieceMark);
    draw::drawMark(canvas, points.target, kMark, kTarget);
    // Whole 2 x 2 blocks only: an odd last row or column is left out.
    draw::Picture even(canvas.width - canvas.width % 2, canvas.height - canvas.height % 2, {});
    even.paste(canvas, 0, 0);
    const Image picture = draw::imageOf(draw::halved(even));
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
