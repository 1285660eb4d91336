// The banded writer's files read by decoders other than libspng: pngcheck
// (which checks every CRC and inflates the stream, Adler-32 included) and
// Pillow (which decodes the pixels). Either is skipped with a message when
// it is not installed; scripts/test installs both.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "png/decode.h"
#include "png/encode.h"
#include "platform/fs.h"
#include "testing/child.h"
#include "testing/environment.h"
#include "testing/files.h"

namespace jumpbot {
namespace {

// Writes four generated images with writePng in several bands and gives each file to two outside
// programs. pngcheck has to accept the file, and Pillow's pixels have to equal those that
// decodePng reads from it, both as RGBA bytes. fixture() makes the images, and rgbaOf() turns
// decodePng's result into the layout the Python script writes. The test first probes which of the
// programs run, and checks with what is there.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kPngcheck = "/usr/bin/pngcheck";

// Pillow's decode of `png` as RGBA, written to `out` byte for byte; the
// script's exit status 3 means that Pillow is missing.
constexpr const char* kPillowScript = R"(
import sys
try:
    from PIL import Image
except ImportError as error:
    print(error, file=sys.stderr)
    sys.exit(3)
image = Image.open(sys.argv[1])
image.load()
open(sys.argv[2], "wb").write(image.convert("RGBA").tobytes())
)";

// A random-looking 8-bit image with runs that compress, tall enough for
// several bands.
Image fixture(PixelModel model, bool translucent) {
  Image image;
  image.model = model;
  image.width = 123;
  image.height = 517;
  const auto samples =
      static_cast<std::size_t>(image.width * image.height * image.samplesPerPixel());
  image.bytes.resize(samples);
  std::uint32_t state = 7;
  for (std::size_t i = 0; i < samples; ++i) {
    state = state * 1103515245u + 12345u;
    // Runs of 50 samples alternate: samples 0 to 49 hold i / 1000, a nearly constant value, and
    // samples 50 to 99 the top byte of the generator's state. The fixed seed makes each run of the
    // test see the same image.
    image.bytes[i] = static_cast<std::uint8_t>((i / 50) % 2 ? state >> 24 : i / 1000);
  }
  if (image.samplesPerPixel() == 4) {
    for (std::size_t i = 0; i < samples; i += 4) {
      // i steps by 4, so i % 7 is 0 for one pixel in seven, which becomes fully transparent. The
      // others get an alpha from 255 down to 59 (i % 200 is at most 196).
      image.bytes[i + 3] =
          translucent ? static_cast<std::uint8_t>(i % 7 == 0 ? 0 : 255 - i % 200) : 255;
      // Premultiplied colour may not exceed its alpha, so the random samples are capped; with an
      // alpha of 255 this changes nothing.
      for (std::size_t k = 0; k < 3; ++k)
        image.bytes[i + k] = std::min(image.bytes[i + k], image.bytes[i + 3]);
    }
  }
  if (model == PixelModel::kPaletted) {
    // All 256 entries are filled because the samples take any byte value as an index. Only entry
    // 255 is opaque, so the file needs tRNS.
    for (int i = 0; i < 256; ++i) {
      image.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 2),
                               static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i)});
    }
  }
  return image;
}

// libspng's decode of the file as straight RGBA bytes.
std::string rgbaOf(const Image& decoded) {
  std::string rgba;
  for (std::int64_t y = 0; y < decoded.height; ++y) {
    for (std::int64_t x = 0; x < decoded.width; ++x) {
      const Color c = decoded.at(x, y);
      switch (decoded.model) {
        // Grey has one channel and no alpha, while Pillow's RGBA conversion repeats the grey value
        // three times and adds 255.
        case PixelModel::kGray8:
          rgba += {static_cast<char>(c.channels[0]), static_cast<char>(c.channels[0]),
                   static_cast<char>(c.channels[0]), static_cast<char>(255)};
          break;
        case PixelModel::kPaletted: {
          const PaletteEntry& e = decoded.palette[c.channels[0]];
          rgba += {static_cast<char>(e[0]), static_cast<char>(e[1]), static_cast<char>(e[2]),
                   static_cast<char>(e[3])};
          break;
        }
        default:
          for (int k = 0; k < 4; ++k) rgba += static_cast<char>(c.channels[k]);
      }
    }
  }
  return rgba;
}

TEST(WritePngElsewhereTest, OtherDecodersReadTheBandedFile) {
  // Exit status 127 is the shell's convention for a command not found. Any other status, even a
  // complaint about the empty input, shows that pngcheck is there.
  const bool havePngcheck = test::runChild(kPngcheck, {"-q", "/dev/null"}).exitStatus != 127;
  const bool havePython = test::runChild(kPython, {"-c", "pass"}).exitStatus == 0;
  if (!havePngcheck && !havePython)
    GTEST_SKIP() << "neither pngcheck nor " << kPython << " is installed";
  test::TempDir dir;
  test::writeFile(dir.file("pillow.py"), kPillowScript);
  struct Case {
    const char* name;
    Image image;
  };
  const std::vector<Case> cases = {
      {"opaque RGB", fixture(PixelModel::kRGBA8Premultiplied, false)},
      {"translucent RGBA", fixture(PixelModel::kRGBA8Premultiplied, true)},
      {"grey", fixture(PixelModel::kGray8, false)},
      {"paletted", fixture(PixelModel::kPaletted, false)},
  };
  bool pillowMissing = !havePython;
  for (const Case& c : cases) {
    const std::string png = dir.file("banded.png");
    platform::Status status;
    platform::File file = platform::File::createTruncated(png, &status);
    ASSERT_TRUE(writePng(c.image, file, 5)) << c.name;
    ASSERT_TRUE(file.close().ok()) << c.name;
    if (havePngcheck) {
      const test::ChildResult check = test::runChild(kPngcheck, {"-q", png});
      EXPECT_EQ(check.exitStatus, 0)
          << c.name << ": " << check.standardOutput << check.standardError;
    }
    if (!pillowMissing) {
      const test::ChildResult pillow =
          test::runChild(kPython, {dir.file("pillow.py"), png, dir.file("pillow.rgba")});
      // A missing Pillow shows only once the script runs. The flag stops further tries, while the
      // loop goes on so that pngcheck still sees the remaining cases.
      if (pillow.exitStatus == 3) {
        pillowMissing = true;
        continue;
      }
      ASSERT_EQ(pillow.exitStatus, 0) << c.name << ": " << pillow.standardError;
      const std::string content = test::readFile(png);
      const Image decoded = decodePng(std::vector<std::uint8_t>(content.begin(), content.end()));
      const std::string expected = rgbaOf(decoded);
      ASSERT_EQ(expected.size(), static_cast<std::size_t>(123 * 517 * 4));
      // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 254364 bytes
      // each.
      EXPECT_TRUE(test::readFile(dir.file("pillow.rgba")) == expected) << c.name;
    }
  }
  // The skips come last, so the checks that could run have already run and may have failed the
  // test.
  if (pillowMissing) GTEST_SKIP() << "Pillow is not installed for " << kPython << "; pngcheck only";
  if (!havePngcheck) GTEST_SKIP() << "pngcheck is not installed; Pillow only";
}

}  // namespace
}  // namespace jumpbot
