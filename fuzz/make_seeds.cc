// Writes the seed corpora of the fuzz targets into the directory named on
// the command line: png/ with bands of the simulated phone's frames in
// every format it writes, and widened and narrowed to 720 pixels wide, a
// band of a game-over frame, spoiled ones and small hand-made PNGs of every
// colour type and bit depth, all reducing to at most 720 x 91 pixels;
// locate/ with whole frames of the simulated phone in locate_fuzzer's form; coefficient/ with typed lines; archive/ with
// diagnostics entry names.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "testing/png.h"
#include "phone-sim/render/frame_png.h"
#include "phone-sim/game/game.h"
#include "phone-sim/render/frame.h"

namespace {

namespace fs = std::filesystem;
using jumpbot::test::PngPicture;

void writeSeed(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

void writeSeed(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  writeSeed(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

struct NamedFormat {
  const char* name;
  jumpbot::sim::FrameFormat format;
};

constexpr NamedFormat kFormats[] = {
    {"rgba8", jumpbot::sim::FrameFormat::kRGBA8},
    {"rgb8", jumpbot::sim::FrameFormat::kRGB8},
    {"rgba16", jumpbot::sim::FrameFormat::kRGBA16},
    {"rgb16", jumpbot::sim::FrameFormat::kRGB16},
    {"gray8", jumpbot::sim::FrameFormat::kGray8},
    {"gray16", jumpbot::sim::FrameFormat::kGray16},
    {"palette", jumpbot::sim::FrameFormat::kPalette},
    {"interlaced", jumpbot::sim::FrameFormat::kInterlaced},
};

// The rows of `frame` (8-bit RGBA) that a band as wide as the frame and
// reducing to at most 91 rows holds, from `top` (in the 720-wide scale) on:
// the png target takes no image whose reduction is larger.
jumpbot::Image band(const jumpbot::Image& frame, double top720) {
  const double scale = static_cast<double>(frame.width) / 720.0;
  const auto rows = static_cast<std::int64_t>(90.0 * scale);
  const std::int64_t top =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(top720 * scale), 0, frame.height - rows);
  jumpbot::Image out = frame;
  out.height = rows;
  const auto rowBytes = static_cast<std::ptrdiff_t>(frame.width * 4);
  out.bytes.assign(frame.bytes.begin() + top * rowBytes, frame.bytes.begin() + (top + rows) * rowBytes);
  return out;
}

void writeFrames(const fs::path& dir) {
  using jumpbot::sim::encodeFrame;
  // Bands of the simulated phone's frames across the piece: every format at
  // 720 wide (no resampling); the default format also widened (from a
  // 90 x 160 screen) and narrowed (750 x 1334, 1080 x 1920).
  const jumpbot::sim::GameState game = jumpbot::sim::newGame(7, 720, 1280);
  const jumpbot::Image frame = band(jumpbot::sim::renderFrame(game, 720, 1280), game.pieceY - 60);
  for (const NamedFormat& f : kFormats) {
    writeSeed(dir / ("sim-720-" + std::string(f.name) + ".png"), encodeFrame(frame, f.format));
  }
  for (auto [w, h] : {std::pair{90, 160}, std::pair{750, 1334}, std::pair{1080, 1920}}) {
    const jumpbot::sim::GameState other = jumpbot::sim::newGame(11, w, h);
    writeSeed(dir / ("sim-" + std::to_string(w) + "-rgba8.png"),
              encodeFrame(band(jumpbot::sim::renderFrame(other, w, h), other.pieceY - 60),
                          jumpbot::sim::FrameFormat::kRGBA8));
  }

  // A band of the game-over frame (no piece), and that band spoiled each way.
  jumpbot::sim::GameState over = jumpbot::sim::newGame(3, 720, 1280);
  jumpbot::sim::applyPress(over, 100000, 0);
  const std::string overPng = encodeFrame(band(jumpbot::sim::renderFrame(over, 720, 1280), 600),
                                          jumpbot::sim::FrameFormat::kRGB8);
  writeSeed(dir / "sim-game-over.png", overPng);
  writeSeed(dir / "sim-cut.png", jumpbot::sim::corruptPng(overPng, jumpbot::sim::Corruption::kCut));
  writeSeed(dir / "sim-text.png", jumpbot::sim::corruptPng(overPng, jumpbot::sim::Corruption::kText));
}

// A small picture of `colorType` at `bitDepth` whose samples run through the
// depth's range: 24 x 3 pixels, widened to 720 x 90.
PngPicture smallPicture(std::uint8_t colorType, std::uint8_t bitDepth, bool interlaced) {
  PngPicture picture;
  picture.width = 24;
  picture.height = 3;
  picture.colorType = colorType;
  picture.bitDepth = bitDepth;
  picture.interlaced = interlaced;
  const int channels = jumpbot::test::pngChannels(colorType);
  const std::uint32_t top = colorType == 3 ? 3 : (1u << bitDepth) - 1;
  const std::size_t count = std::size_t{picture.width} * picture.height * static_cast<std::size_t>(channels);
  for (std::size_t i = 0; i < count; ++i) {
    picture.samples.push_back(static_cast<std::uint16_t>((i * 37) % (top + 1)));
  }
  if (colorType == 3) picture.palette = {54, 52, 92, 255, 255, 255, 10, 200, 30, 0, 0, 0};
  return picture;
}

// A 8-bit truecolour picture `width` wide and 90 high (at 720 wide; in
// proportion otherwise) with the piece's colour and a platform's.
PngPicture scenePicture(std::uint32_t width) {
  PngPicture picture;
  picture.width = width;
  picture.height = width * 90 / 720;
  picture.colorType = 2;
  const auto at = [&](std::uint32_t x720) { return x720 * width / 720; };
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint32_t y720 = y * 720 / width;
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      std::uint16_t r = 200, g = 210, b = static_cast<std::uint16_t>(230 - y % 16);
      if (y720 >= 60 && y720 < 80 && x >= at(100) && x < at(146)) r = 54, g = 52, b = 92;
      if (y720 >= 40 && y720 < 55 && x >= at(400) && x < at(470)) r = 240, g = 120, b = 60;
      picture.samples.insert(picture.samples.end(), {r, g, b});
    }
  }
  return picture;
}

void writeHandMade(const fs::path& dir) {
  using jumpbot::test::makePng;
  struct Kind {
    std::uint8_t colorType;
    std::uint8_t bitDepth;
  };
  constexpr Kind kKinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8},  {2, 16}, {3, 1},
                             {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  for (const Kind& k : kKinds) {
    for (bool interlaced : {false, true}) {
      const std::string name = "small-ct" + std::to_string(k.colorType) + "-" +
                               std::to_string(k.bitDepth) + (interlaced ? "-adam7" : "") + ".png";
      writeSeed(dir / name, makePng(smallPicture(k.colorType, k.bitDepth, interlaced)));
    }
  }
  // Transparency chunks: a grey key, a truecolour key, palette alphas.
  PngPicture grey = smallPicture(0, 8, false);
  grey.transparency = jumpbot::test::bigEndian16(37);
  writeSeed(dir / "small-ct0-8-trns.png", makePng(grey));
  PngPicture rgb = smallPicture(2, 16, false);
  std::vector<std::uint8_t> key;
  for (int c = 0; c < 3; ++c) {
    const std::vector<std::uint8_t> v = jumpbot::test::bigEndian16(37);
    key.insert(key.end(), v.begin(), v.end());
  }
  rgb.transparency = key;
  writeSeed(dir / "small-ct2-16-trns.png", makePng(rgb));
  PngPicture indexed = smallPicture(3, 8, false);
  indexed.transparency = std::vector<std::uint8_t>{0, 128};
  writeSeed(dir / "small-ct3-8-trns.png", makePng(indexed));

  // One row as narrow as may be widened within the png target's bound (8
  // pixels, to 720 x 90); one row as wide as the reduced screenshot; one
  // row twice as wide.
  for (std::uint32_t width : {8u, 720u, 1440u}) {
    PngPicture row = smallPicture(6, 8, false);
    row.width = width;
    row.height = 1;
    row.samples.resize(std::size_t{width} * 4);
    writeSeed(dir / ("one-row-" + std::to_string(width) + ".png"), makePng(row));
  }

  // Scenes with a piece and a platform, as they are and widened.
  writeSeed(dir / "scene-720.png", makePng(scenePicture(720)));
  writeSeed(dir / "scene-360.png", makePng(scenePicture(360)));
  // The same with a filter of its own on every row and the image data in
  // several IDAT chunks, as phones' encoders write them.
  const PngPicture scene = scenePicture(360);
  writeSeed(dir / "scene-360-filtered.png",
            jumpbot::test::makePngWithScanlines(
                scene, jumpbot::test::pngFilteredScanlines(scene, 3), 500));
  PngPicture translucent = scenePicture(360);
  translucent.colorType = 6;
  translucent.samples.clear();
  for (std::size_t i = 0; i < scene.samples.size(); i += 3) {
    translucent.samples.insert(translucent.samples.end(),
                               {scene.samples[i], scene.samples[i + 1], scene.samples[i + 2],
                                static_cast<std::uint16_t>(i % 7 == 0 ? 128 : 255)});
  }
  writeSeed(dir / "scene-360-rgba-filtered.png",
            jumpbot::test::makePngWithScanlines(
                translucent, jumpbot::test::pngFilteredScanlines(translucent, 4), 300));
}

// `frame` (opaque 8-bit RGBA) in locate_fuzzer's form, in the model with
// index `model` of its list: each run of one colour as its length and the
// colour's samples (16-bit ones the 8-bit value times 257, grey the luma).
std::vector<std::uint8_t> describeFrame(const jumpbot::Image& frame, std::uint8_t model) {
  const bool sixteen = model == 2 || model == 3 || model == 5;
  const bool grey = model == 4 || model == 5;
  const auto word = [](std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  std::vector<std::uint8_t> out{model};
  word(out, static_cast<unsigned>(frame.height));
  const std::size_t pixels = static_cast<std::size_t>(frame.width * frame.height);
  for (std::size_t p = 0; p < pixels;) {
    const std::uint8_t* colour = &frame.bytes[p * 4];
    std::size_t length = 1;
    while (p + length < pixels && length < 65536 &&
           std::equal(colour, colour + 4, &frame.bytes[(p + length) * 4])) {
      ++length;
    }
    word(out, static_cast<unsigned>(length - 1));
    std::vector<unsigned> samples(colour, colour + 4);
    if (grey) samples = {(299u * colour[0] + 587u * colour[1] + 114u * colour[2] + 500u) / 1000u};
    for (unsigned sample : samples) {
      if (sixteen) {
        word(out, sample * 257);
      } else {
        out.push_back(static_cast<std::uint8_t>(sample));
      }
    }
    p += length;
  }
  return out;
}

// The 720-wide `frame` with only the band at the top (rows 0 to 200) and
// the rows from 360 above `pieceY` to 40 below it: the piece and the
// platform to land on in a shorter image, which the locators scan faster.
jumpbot::Image condensed(const jumpbot::Image& frame, double pieceY) {
  const auto rowBytes = static_cast<std::ptrdiff_t>(frame.width * 4);
  const std::int64_t from = std::max<std::int64_t>(201, static_cast<std::int64_t>(pieceY) - 360);
  const std::int64_t to = std::min<std::int64_t>(frame.height, static_cast<std::int64_t>(pieceY) + 40);
  jumpbot::Image out = frame;
  out.bytes.assign(frame.bytes.begin(), frame.bytes.begin() + 201 * rowBytes);
  out.bytes.insert(out.bytes.end(), frame.bytes.begin() + from * rowBytes,
                   frame.bytes.begin() + to * rowBytes);
  out.height = 201 + (to - from);
  return out;
}

void writeLocateFrames(const fs::path& dir) {
  // A frame of every model but the paletted one, the same frame condensed,
  // a taller phone's frame and the game-over frame.
  const jumpbot::sim::GameState game = jumpbot::sim::newGame(7, 720, 1280);
  const jumpbot::Image frame = jumpbot::sim::renderFrame(game, 720, 1280);
  for (std::uint8_t model = 0; model < 6; ++model) {
    writeSeed(dir / ("sim-1280-model" + std::to_string(model)), describeFrame(frame, model));
    writeSeed(dir / ("sim-condensed-model" + std::to_string(model)),
              describeFrame(condensed(frame, game.pieceY), model));
  }
  const jumpbot::sim::GameState tall = jumpbot::sim::newGame(5, 720, 1560);
  writeSeed(dir / "sim-1560", describeFrame(jumpbot::sim::renderFrame(tall, 720, 1560), 0));
  jumpbot::sim::GameState over = jumpbot::sim::newGame(3, 720, 1280);
  jumpbot::sim::applyPress(over, 100000, 0);
  writeSeed(dir / "sim-game-over", describeFrame(jumpbot::sim::renderFrame(over, 720, 1280), 0));
}

void writeCoefficientLines(const fs::path& dir) {
  // The first byte picks how the input ends: 0 the end of input, 1 a failed
  // read.
  const std::string_view lines[] = {
      "2.04\n", " 2.04 \r\n", "\xe3\x80\x80" "2.04" "\xe3\x80\x80\n", ".5\n", "5.\n", "1e3\n",
      "-3\n", "0\n", "inf\n", "-Inf\n", "NaN\n", "1p3\n", "2p-1074\n", "1e400\n", "1e-400\n",
      "\n", "", "2.04", "2.04 2.05\n", "2.04abc\n", "2,04\n", "abc\n", "na5\n", "+\n",
      "2.04\nrest\n", "\xc2\x85" "7\xc2\xa0\n", "\xff\xfe" "1\n", "\xe3\n", "\t\v\f 8 \n"};
  int n = 0;
  for (std::string_view line : lines) {
    for (char end : {'\0', '\1'}) {
      writeSeed(dir / ("line-" + std::to_string(n++)), std::string(1, end) + std::string(line));
    }
  }
}

void writeArchiveNames(const fs::path& dir) {
  const std::string_view names[] = {
      "1766217600.png", "debug.log", "notes.txt", "12a.png", "1.5.png", " 12.png", ".png",
      "12.txt", "12", "12.", "12.tar.png", "+12.png", "-12.png", "+.png", "--12.png",
      "00000000000000000000012.png", "99999999999999999999.png", "9223372036854775807.png",
      "9223372036854775808.png", "-9223372036854775808.png", "-9223372036854775809.png"};
  int n = 0;
  for (std::string_view name : names) writeSeed(dir / ("name-" + std::to_string(n++)), name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  try {
    const fs::path root = argv[1];
    for (const char* sub : {"png", "locate", "coefficient", "archive"}) {
      fs::create_directories(root / sub);
    }
    writeFrames(root / "png");
    writeHandMade(root / "png");
    writeLocateFrames(root / "locate");
    writeCoefficientLines(root / "coefficient");
    writeArchiveNames(root / "archive");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
