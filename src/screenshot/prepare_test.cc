// Tests of preparation: every colour type, the reduced file, failures, memory handed on.
#include "screenshot/prepare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "locate/locate.h"
#include "locate/pixel.h"
#include "png/decode.h"
#include "resample/resample.h"
#include "png/texts.h"
#include "base/buffer_cache.h"
#include "base/fault.h"
#include "testing/environment.h"
#include "testing/files.h"
#include "testing/png.h"

namespace jumpbot {
namespace {

using test::PngPicture;

// A picture of one colour: every pixel has `pixel` (the channels of the
// colour type at the file's bit depth).
PngPicture uniform(std::uint32_t width, std::uint32_t height, std::uint8_t colorType,
                   std::uint8_t bitDepth, const std::vector<std::uint16_t>& pixel) {
  PngPicture p;
  p.width = width;
  p.height = height;
  p.colorType = colorType;
  p.bitDepth = bitDepth;
  for (std::uint32_t i = 0; i < width * height; ++i) p.samples.insert(p.samples.end(), pixel.begin(), pixel.end());
  return p;
}

std::vector<std::uint8_t> trnsOf(const std::vector<std::uint16_t>& key) {
  std::vector<std::uint8_t> data;
  for (std::uint16_t v : key) {
    const auto b = test::bigEndian16(v);
    data.insert(data.end(), b.begin(), b.end());
  }
  return data;
}

// Runs the preparation step on `png` written as jump.png in a fresh working
// directory.
class PrepareTest : public ::testing::Test {
 protected:
  PreparedScreenshot prepare(const std::vector<std::uint8_t>& png) {
    test::writeFile(dir_.file("jump.png"), std::string(png.begin(), png.end()));
    return prepareScreenshot();
  }
  std::string path(const std::string& name) const { return dir_.file(name); }

  test::TempDir dir_;
  test::ScopedWorkingDirectory cwd_{dir_.path()};
};

struct ColourCase {
  const char* name;
  PngPicture picture;
  PixelModel reducedModel;
  Rgb rgb;  // getRGB of a pixel of the reduced screenshot
};

TEST_F(PrepareTest, EveryColourTypeReachesThePixelReaderInItsModel) {
  const std::vector<ColourCase> cases = [] {
    std::vector<ColourCase> c;
    auto add = [&](const char* name, PngPicture p, PixelModel m, Rgb rgb) {
      c.push_back({name, p, m, rgb});
    };
    using M = PixelModel;
    add("rgba8", uniform(1080, 16, 6, 8, {200, 100, 50, 128}), M::kRGBA8Premultiplied, {100, 50, 25});
    add("rgb8", uniform(1080, 16, 2, 8, {200, 100, 50}), M::kRGBA8Premultiplied, {200, 100, 50});
    PngPicture keyedOther = uniform(1080, 16, 2, 8, {200, 100, 50});
    keyedOther.transparency = trnsOf({1, 2, 3});
    add("rgb8 tRNS other colour", keyedOther, M::kRGBA8Premultiplied, {200, 100, 50});
    PngPicture keyed = uniform(1080, 16, 2, 8, {200, 100, 50});
    keyed.transparency = trnsOf({200, 100, 50});
    add("rgb8 tRNS keyed", keyed, M::kRGBA8Premultiplied, {0, 0, 0});
    add("grey8", uniform(1080, 16, 0, 8, {90}), M::kGray8, {0, 0, 0});
    add("grey1", uniform(1080, 16, 0, 1, {1}), M::kGray8, {0, 0, 0});
    PngPicture grey4 = uniform(1080, 16, 0, 4, {8});
    grey4.transparency = trnsOf({3});
    add("grey4 tRNS", grey4, M::kRGBA8Premultiplied, {136, 136, 136});
    add("grey alpha 8", uniform(1080, 16, 4, 8, {90, 255}), M::kRGBA8Premultiplied, {90, 90, 90});
    PngPicture indexed = uniform(1080, 16, 3, 8, {1});
    indexed.palette = {0, 0, 0, 54, 52, 92};
    add("indexed8", indexed, M::kRGBA16Premultiplied, {13878, 13364, 23644});
    PngPicture indexedAlpha = uniform(1080, 16, 3, 2, {1});
    indexedAlpha.palette = {0, 0, 0, 54, 52, 92};
    indexedAlpha.transparency = std::vector<std::uint8_t>{255, 128};
    add("indexed2 tRNS", indexedAlpha, M::kRGBA16Premultiplied, {6966, 6708, 11868});
    add("rgb16", uniform(1080, 16, 2, 16, {13878, 13364, 23644}), M::kRGBA16Premultiplied,
        {13878, 13364, 23644});
    add("rgba16", uniform(1080, 16, 6, 16, {40000, 20000, 10000, 32768}), M::kRGBA16Premultiplied,
        {20000, 10000, 5000});
    add("grey16", uniform(1080, 16, 0, 16, {40000}), M::kGray16, {0, 0, 0});
    add("grey alpha 16", uniform(1080, 16, 4, 16, {40000, 65535}), M::kRGBA16Premultiplied,
        {40000, 40000, 40000});
    // Exactly 720 wide: the decoded image itself, not premultiplied.
    add("rgba8 720 wide", uniform(720, 16, 6, 8, {200, 100, 50, 128}), M::kRGBA8, {200, 100, 50});
    // Narrower: enlarged.
    add("rgb8 540 wide", uniform(540, 16, 2, 8, {54, 52, 92}), M::kRGBA8Premultiplied, {54, 52, 92});
    return c;
  }();
  for (const ColourCase& c : cases) {
    for (bool interlaced : {false, true}) {
      PngPicture picture = c.picture;
      picture.interlaced = interlaced;
      const PreparedScreenshot prepared = prepare(test::makePng(picture));
      const Image& reduced = prepared.reduced;
      SCOPED_TRACE(std::string(c.name) + (interlaced ? " interlaced" : ""));
      EXPECT_EQ(reduced.model, c.reducedModel);
      EXPECT_EQ(reduced.width, 720);
      EXPECT_EQ(reduced.height, picture.width == 1080 ? 11 : picture.width == 540 ? 22 : 16);
      EXPECT_EQ(getRGB(reduced.model, reduced.at(360, 5)), c.rgb);
      EXPECT_TRUE(prepared.infile.isOpen());
    }
  }
}

TEST_F(PrepareTest, WritesTheReducedScreenshotOwnerOnlyAndWhole) {
  const std::string previous(300000, 'x');
  test::writeFile(path("jump.720.png"), previous, 0644);
  // A temporary that a killed run left behind, longer than the new copy.
  test::writeFile(path("jump.720.png.tmp"), previous, 0644);
  PreparedScreenshot prepared = prepare(test::makePng(uniform(1080, 30, 2, 8, {1, 2, 3})));
  // Until the new copy is whole, the previous one stays as it was.
  EXPECT_EQ(test::readFile(path("jump.720.png")), previous);
  EXPECT_TRUE(prepared.finishReducedFile());
  EXPECT_FALSE(test::isRegularFile(path("jump.720.png.tmp")));
  std::string written = test::readFile(path("jump.720.png"));
  const Image image = decodePng(std::vector<std::uint8_t>(written.begin(), written.end()));
  EXPECT_EQ(image.width, 720);
  EXPECT_EQ(image.height, 20);
  EXPECT_EQ(getRGB(image.model, image.at(10, 10)), (Rgb{1, 2, 3}));
  EXPECT_EQ(written.substr(written.size() - 8, 4), "IEND");

#ifndef _WIN32
  // A new file is created for the owner only (whatever the process's mask
  // would allow beyond that). Windows files have no such permission bits.
  test::TempDir other;
  test::ScopedWorkingDirectory there(other.path());
  test::writeFile(other.file("jump.png"), test::readFile(path("jump.png")));
  prepareScreenshot();
  EXPECT_EQ(test::modeOf(other.file("jump.720.png")), 0600);
#endif
}

TEST_F(PrepareTest, AnImageWithoutRowsLeavesTheReducedFileEmpty) {
  test::writeFile(path("jump.720.png"), "old content");
  PreparedScreenshot prepared = prepare(test::makePng(uniform(2401, 1, 2, 8, {1, 2, 3})));
  EXPECT_FALSE(prepared.finishReducedFile());
  EXPECT_EQ(prepared.reduced.width, 720);
  EXPECT_EQ(prepared.reduced.height, 0);
  EXPECT_EQ(test::readFile(path("jump.720.png")), "");
}

TEST_F(PrepareTest, AReducedFileThatCannotBeWrittenIsIgnored) {
  test::makeDirectory(path("jump.720.png"));
  PreparedScreenshot prepared = prepare(test::makePng(uniform(1080, 30, 2, 8, {1, 2, 3})));
  EXPECT_EQ(prepared.reduced.height, 20);
  // The copy cannot take the directory's place; its temporary goes.
  EXPECT_FALSE(prepared.finishReducedFile());
  EXPECT_TRUE(test::isDirectory(path("jump.720.png")));
  EXPECT_FALSE(test::isRegularFile(path("jump.720.png.tmp")));
}

TEST_F(PrepareTest, FailuresToOpenOrDecodeCarryTheirErrors) {
  auto messageOf = [] {
    try {
      prepareScreenshot();
    } catch (const Fault& fault) {
      return fault.message();
    }
    return std::string("no fault");
  };
  const std::string missing = messageOf();
#ifdef _WIN32
  // The reason is the system's own text, in the system's language.
  EXPECT_TRUE(missing.starts_with("open jump.png: ")) << missing;
  EXPECT_GT(missing.size(), std::string("open jump.png: ").size()) << missing;
#else
  EXPECT_EQ(missing, "open jump.png: No such file or directory");
#endif
  test::writeFile(path("jump.png"), "");
  EXPECT_EQ(messageOf(), kUnexpectedEofText);
  test::writeFile(path("jump.png"), "GIF89a and more bytes");
  EXPECT_EQ(messageOf(), kNotPngText);
  // Widening a one-pixel-wide image to 720 would need 720 times its height
  // in columns of pixels.
  const std::vector<std::uint8_t> narrow = test::makePng(uniform(1, 1 << 16, 0, 8, {7}));
  test::writeFile(path("jump.png"), std::string(narrow.begin(), narrow.end()));
  EXPECT_EQ(messageOf(), kTooNarrowText);
}

// A screenshot-like picture: a gradient with sparse noise, the piece and a
// platform, in colour type `colorType` at `bitDepth` (alpha, where the type
// has it, opaque or varying).
PngPicture scene(std::uint32_t width, std::uint32_t height, std::uint8_t colorType,
                 std::uint8_t bitDepth, bool translucent) {
  PngPicture p;
  p.width = width;
  p.height = height;
  p.colorType = colorType;
  p.bitDepth = bitDepth;
  const std::uint16_t top = bitDepth == 16 ? 65535 : (1u << bitDepth) - 1;
  const auto scale = [&](unsigned v) { return static_cast<std::uint16_t>(v * top / 255); };
  std::uint32_t state = width * 31 + height;
  const int channels = test::pngChannels(colorType);
  p.samples.reserve(static_cast<std::size_t>(width) * height * channels);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const bool noise = (state >> 24) < 20;
      unsigned rgb[3] = {200 - y * 60 / height, 210 - y * 40 / height, 230};
      if (noise) rgb[state % 3] ^= (state >> 8) & 15;
      if (y * 10 / height == 6 && x * 10 / width == 3) rgb[0] = 54, rgb[1] = 52, rgb[2] = 92;
      if (y * 10 / height == 4 && x * 10 / width >= 5 && x * 10 / width < 8)
        rgb[0] = 120, rgb[1] = 90;
      const unsigned alpha = translucent ? (x + y) % 7 == 0 ? 0 : 255 - (x * 3 + y) % 200 : 255;
      switch (colorType) {
        case 0: p.samples.push_back(static_cast<std::uint16_t>(scale(rgb[0]))); break;
        case 2: for (unsigned c : rgb) p.samples.push_back(scale(c)); break;
        case 3: p.samples.push_back(static_cast<std::uint16_t>((rgb[0] + rgb[1]) % 7)); break;
        case 4: p.samples.insert(p.samples.end(), {scale(rgb[0]), scale(alpha)}); break;
        default:
          for (unsigned c : rgb) p.samples.push_back(scale(c));
          p.samples.push_back(scale(alpha));
      }
    }
  }
  if (colorType == 3) {
    p.palette = {54,  52, 92, 200, 200, 230, 10,  20, 30, 120, 90,
                 230, 1,  2,  3,   250, 250, 250, 7,  7,  7};
    if (translucent) p.transparency = std::vector<std::uint8_t>{255, 128, 0};
  }
  return p;
}

// The reduction as it was done before it was streamed: the whole image
// decoded, then resampled.
Image sequentialReduction(const std::vector<std::uint8_t>& png) {
  return reduceScreenshot(decodePng(png));
}

TEST_F(PrepareTest, TheNextCycleReducesIntoThisOnesMemory) {
  // A phone's screenshot, as the fast reader takes it, and one the resampler
  // reads from libspng: the next screenshot of the same size is reduced into
  // the buffer the one before left, filled here with other bytes, to the
  // pixels it has without that buffer: every byte is written anew.
  for (const std::uint8_t colorType : {6, 4}) {
    SCOPED_TRACE(static_cast<int>(colorType));
    const std::vector<std::uint8_t> before = test::makePng(scene(1080, 2340, colorType, 8, true));
    const std::vector<std::uint8_t> next = test::makePng(scene(1080, 2340, colorType, 8, false));
    const std::vector<std::uint8_t> expected = decodeReducedScreenshot(next).bytes;
    PreparedScreenshot first = prepare(before);
    ASSERT_NE(first.reduced.bytes, expected);
    ScreenshotMemory memory = first.releaseMemory();
    EXPECT_EQ(first.reduced.width, 0);
    EXPECT_TRUE(first.reduced.bytes.empty());
    std::fill(memory.reducedBytes.begin(), memory.reducedBytes.end(), 0xab);
    const std::uint8_t* storage = memory.reducedBytes.data();
    // The buffer the file was read into comes back empty, for the next file.
    EXPECT_TRUE(memory.fileBytes.empty());
    ASSERT_GE(memory.fileBytes.capacity(), before.size());
    const unsigned char* fileStorage = memory.fileBytes.data();
    EXPECT_TRUE(first.infile.close().ok());

    // The next file, shorter here, is read into it from its start.
    ASSERT_LT(next.size(), before.size());
    test::writeFile(path("jump.png"), std::string(next.begin(), next.end()));
    PreparedScreenshot second = prepareScreenshot(std::move(memory));
    EXPECT_EQ(second.reduced.bytes.data(), storage);
    EXPECT_EQ(second.reduced.height, 1560);
    EXPECT_TRUE(second.reduced.bytes == expected);
    EXPECT_EQ(second.releaseMemory().fileBytes.data(), fileStorage);
    EXPECT_TRUE(second.infile.close().ok());
  }
  // An image too large to keep is freed with its screenshot.
  PreparedScreenshot tall = prepare(test::makePng(scene(720, 3000, 6, 8, false)));
  ASSERT_GT(tall.reduced.bytes.size(), kCachedBufferBytes);
  EXPECT_EQ(tall.releaseMemory().reducedBytes.capacity(), 0u);
}

TEST(DecodeReducedScreenshotTest, GivesTheSequentialPathsPixelsAndPoints) {
  struct Case {
    std::string name;
    PngPicture picture;
  };
  std::vector<Case> cases = {
      {"1080 x 2340 opaque RGBA", scene(1080, 2340, 6, 8, false)},
      {"1080 x 2340 translucent RGBA", scene(1080, 2340, 6, 8, true)},
      {"1080 x 1920 RGB", scene(1080, 1920, 2, 8, false)},
      {"1440 x 3200 RGB", scene(1440, 3200, 2, 8, false)},
      {"1081 x 2339 opaque RGBA", scene(1081, 2339, 6, 8, false)},
      {"1081 x 2339 grey with alpha", scene(1081, 2339, 4, 8, true)},
      {"540 x 961 RGB, enlarged", scene(540, 961, 2, 8, false)},
      {"1000 x 7, fewer rows than a block", scene(1000, 7, 6, 8, true)},
      {"720 x 1280 RGBA, kept as decoded", scene(720, 1280, 6, 8, true)},
      {"1080 x 1920 16-bit RGBA", scene(1080, 1920, 6, 16, true)},
      {"1080 x 1920 palette", scene(1080, 1920, 3, 8, true)},
      {"1080 x 1920 grey", scene(1080, 1920, 0, 8, false)},
      {"1080 x 1920 interlaced RGBA", scene(1080, 1920, 6, 8, true)},
  };
  cases.back().picture.interlaced = true;
  // The game's background: one colour a row, the same for runs of rows,
  // with objects across some of them.
  PngPicture gradient = uniform(1080, 1900, 6, 8, {0, 0, 0, 255});
  for (std::uint32_t y = 0; y < gradient.height; ++y) {
    for (std::uint32_t x = 0; x < gradient.width; ++x) {
      std::uint16_t* px =
          gradient.samples.data() + (static_cast<std::size_t>(y) * gradient.width + x) * 4;
      px[0] = static_cast<std::uint16_t>(180 - y / 23);
      px[1] = static_cast<std::uint16_t>(200 - y / 41);
      px[2] = 230;
      if (y > 900 && y < 1000 && x > 400 && x < 700) px[0] = 54, px[1] = 52, px[2] = 92;
    }
  }
  cases.push_back({"1080 x 1900 gradient of alike rows", gradient});
  PngPicture keyed = scene(1080, 600, 2, 8, false);
  keyed.transparency = trnsOf({200, 210, 230});
  cases.push_back({"1080 x 600 RGB with a transparent colour", keyed});
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> png = test::makePng(c.picture);
    const Image expected = sequentialReduction(png);
    const std::optional<JumpPoints> points = locateJump(expected).points;
    for (const unsigned workers : {0u, 1u, 3u}) {
      SCOPED_TRACE(c.name + ", workers " + std::to_string(workers));
      ThreadPool own(workers, workers == 0 ? 0 : workers - 1, 0);
      const Image reduced =
          decodeReducedScreenshot(png, {}, workers == 0 ? ThreadPool::shared() : own);
      EXPECT_EQ(reduced.model, expected.model);
      EXPECT_EQ(reduced.width, expected.width);
      EXPECT_EQ(reduced.height, expected.height);
      EXPECT_TRUE(reduced.bytes == expected.bytes);
      EXPECT_TRUE(reduced.words == expected.words);
      const std::optional<JumpPoints> found = locateJump(reduced).points;
      ASSERT_EQ(found.has_value(), points.has_value());
      if (found) {
        EXPECT_EQ(found->jumpCube, points->jumpCube);
        EXPECT_EQ(found->target, points->target);
      }
    }
  }
}

// The message of the fault that `reduce` raises, or "no fault".
template <typename Reduce>
std::string faultOf(const Reduce& reduce) {
  try {
    reduce();
  } catch (const Fault& fault) {
    return fault.message();
  }
  return "no fault";
}

TEST(DecodeReducedScreenshotTest, DamagedFilesGiveTheSequentialPathsTexts) {
  const std::vector<std::uint8_t> png = test::makePng(scene(1080, 900, 6, 8, true));
  // Where the image data lies: after the signature, IHDR (25 bytes) and the
  // IDAT chunk's length and type.
  const std::size_t idat = 8 + 25 + 8;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> damaged;
  for (const std::size_t keep :
       {std::size_t{40}, idat + 100, png.size() / 2, png.size() - 20, png.size() - 10}) {
    damaged.push_back(
        {"cut at " + std::to_string(keep),
         std::vector<std::uint8_t>(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(keep))});
  }
  std::vector<std::uint8_t> badCrc = png;
  badCrc[png.size() - 12 - 2] ^= 1;  // the IDAT chunk's CRC
  damaged.push_back({"IDAT CRC", badCrc});
  // Bad compressed data with a CRC that fits it: the inflater's own error
  // or the Adler-32 check.
  for (const std::size_t at : {idat + 2, idat + 5000, png.size() - 12 - 6}) {
    std::vector<std::uint8_t> bad = png;
    bad[at] ^= 0x5a;
    const std::size_t length = png.size() - 12 - 12 - idat + 4;  // type + data
    const uLong crc = crc32(0, bad.data() + idat - 4, static_cast<uInt>(length));
    for (int k = 0; k < 4; ++k)
      bad[idat - 4 + length + static_cast<std::size_t>(k)] =
          static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    damaged.push_back({"data at " + std::to_string(at), bad});
  }
  for (const auto& [name, data] : damaged) {
    const std::string expected = faultOf([&] { sequentialReduction(data); });
    EXPECT_NE(expected, "no fault") << name;
    for (const unsigned workers : {0u, 3u}) {
      ThreadPool own(workers, workers == 0 ? 0 : workers - 1, 0);
      EXPECT_EQ(faultOf([&] {
                  decodeReducedScreenshot(data, {}, workers == 0 ? ThreadPool::shared() : own);
                }),
                expected)
          << name;
    }
  }
  // The workers stopped with each fault and take the next file as usual.
  EXPECT_TRUE(decodeReducedScreenshot(png).bytes == sequentialReduction(png).bytes);
}

}  // namespace
}  // namespace jumpbot
