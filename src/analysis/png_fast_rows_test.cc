#include "analysis/png_fast_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/png_decode.h"
#include "analysis/prepare.h"
#include "analysis/resample.h"
#include "base/fault.h"
#include "testing/png.h"

namespace jumpbot {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::PngPicture;

// An 8-bit truecolour picture (3 or 4 channels) of noise over smooth
// colour, as a phone's screenshot with its shadows and text might be.
PngPicture picture(std::uint32_t width, std::uint32_t height, unsigned channels, unsigned seed) {
  PngPicture p;
  p.width = width;
  p.height = height;
  p.colorType = channels == 4 ? 6 : 2;
  std::mt19937 random(seed);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned r = random();
      p.samples.push_back(static_cast<std::uint8_t>(180 - y / 3 + (r % 16 == 0 ? r >> 8 : 0)));
      p.samples.push_back(static_cast<std::uint8_t>(200 - x / 5));
      p.samples.push_back(static_cast<std::uint8_t>(r % 3 == 0 ? r >> 16 : 230));
      if (channels == 4) p.samples.push_back(static_cast<std::uint8_t>(r % 5 == 0 ? r >> 4 : 255));
    }
  }
  return p;
}

Bytes header(const PngPicture& p) {
  return test::pngChunk("IHDR", test::pngHeaderData(p.width, p.height, 8, p.colorType, false));
}

// The zlib stream `z` in IDAT chunks of `split` bytes (0: one chunk), with
// an empty IDAT chunk first and after every other one when `empties`.
std::vector<Bytes> idatChunks(const Bytes& z, std::size_t split, bool empties) {
  std::vector<Bytes> chunks;
  if (empties) chunks.push_back(test::pngChunk("IDAT", {}));
  const std::size_t step = split == 0 ? z.size() : split;
  for (std::size_t at = 0, n = 0; at < z.size(); at += step, ++n) {
    const auto end = static_cast<std::ptrdiff_t>(std::min(z.size(), at + step));
    chunks.push_back(test::pngChunk("IDAT", Bytes(z.begin() + static_cast<std::ptrdiff_t>(at),
                                                  z.begin() + end)));
    if (empties && n % 2 == 1) chunks.push_back(test::pngChunk("IDAT", {}));
  }
  return chunks;
}

// A file of `p` with its scanlines compressed into `z`, laid out as said.
Bytes fileOf(const PngPicture& p, const Bytes& z, std::size_t split = 0, bool empties = false,
             const std::vector<Bytes>& afterData = {test::pngChunk("IEND", {})}) {
  std::vector<Bytes> chunks = {header(p)};
  for (Bytes& c : idatChunks(z, split, empties)) chunks.push_back(std::move(c));
  chunks.insert(chunks.end(), afterData.begin(), afterData.end());
  return test::pngFile(chunks);
}

// Reads every row of `png` through FastPngRows, as 8-bit RGBA, and tells
// whether it found the file plain.
bool readFast(const Bytes& png, Bytes* rgba) {
  const PngRowReader reader(png);
  EXPECT_TRUE(FastPngRows::reads(reader.layout()));
  FastPngRows rows(png, reader.layout());
  const auto rowBytes = static_cast<std::size_t>(reader.width()) * 4;
  rgba->assign(rowBytes * static_cast<std::size_t>(reader.height()), 0);
  for (std::int64_t y = 0; y < reader.height(); ++y) {
    rows.readRow(rgba->data() + static_cast<std::size_t>(y) * rowBytes);
  }
  return rows.complete();
}

TEST(FastPngRowsTest, ReadsThePlainFilesRowForRowAsLibspngDoes) {
  struct Case {
    std::uint32_t width, height;
    unsigned channels;
    std::size_t split;  // IDAT chunk size, 0: one chunk
    bool empties;       // empty IDAT chunks among them
  };
  // Heights beyond the ring of rows make both threads wait for each other.
  const Case cases[] = {
      {1, 1, 4, 0, false},    {1, 1, 3, 1, true},       {3, 2, 3, 0, false},
      {17, 9, 4, 1, false},   {17, 9, 3, 1, true},      {200, 150, 3, 7, true},
      {200, 150, 4, 7, false}, {1081, 300, 4, 8192, true}, {1081, 301, 3, 0, false},
      {1080, 400, 4, 65536, false}, {1080, 1300, 4, 65536, false}, {1081, 1201, 3, 8192, true},
      // Rows so long that the ring holds only a few of them.
      {70000, 12, 4, 0, false}, {300000, 3, 3, 100000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                 std::to_string(c.channels) + " channels, chunks of " + std::to_string(c.split));
    const PngPicture p = picture(c.width, c.height, c.channels, c.width + c.height);
    const Bytes png = fileOf(p, test::zlibCompressed(test::pngFilteredScanlines(p, c.height)), c.split, c.empties);
    const Image whole = decodePng(png);
    Bytes rows;
    EXPECT_TRUE(readFast(png, &rows));
    EXPECT_TRUE(rows == whole.bytes);
    // And the pixels drawn, to the byte.
    for (std::size_t i = 0; i < std::size_t{c.width} * c.height; ++i) {
      for (unsigned k = 0; k < 4; ++k) {
        const std::uint16_t drawn = k < c.channels ? p.samples[i * c.channels + k] : 255;
        ASSERT_EQ(rows[i * 4 + k], drawn) << "pixel " << i << " channel " << k;
      }
    }
  }
}

// What decodeReducedScreenshot makes of `png`: its pixels, or its fault's
// text.
std::string reductionOf(const Bytes& png, bool sequential) {
  try {
    const Image image =
        sequential ? reduceScreenshot(decodePng(png)) : decodeReducedScreenshot(png);
    return std::string(image.bytes.begin(), image.bytes.end());
  } catch (const Fault& fault) {
    return "fault: " + fault.message();
  }
}

TEST(FastPngRowsTest, LeavesEveryOtherFileToLibspngWithItsPixelsOrItsText) {
  const PngPicture p = picture(1000, 150, 4, 5);
  const Bytes scanlines = test::pngFilteredScanlines(p, 9);
  const Bytes z = test::zlibCompressed(scanlines);
  const Bytes iend = test::pngChunk("IEND", {});
  const std::vector<std::uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};

  struct Case {
    std::string name;
    Bytes png;
    bool decodes;  // libspng takes it
  };
  std::vector<Case> cases;
  cases.push_back({"a tEXt chunk after the image data",
                   fileOf(p, z, 4096, false, {test::pngChunk("tEXt", text), iend}), true});
  Bytes trailing = z;
  trailing.insert(trailing.end(), {1, 2, 3});
  cases.push_back({"bytes after the zlib stream", fileOf(p, trailing), true});
  Bytes longer = scanlines;
  longer.insert(longer.end(), scanlines.begin(), scanlines.begin() + 4001);
  cases.push_back({"a stream longer than the image", fileOf(p, test::zlibCompressed(longer)), true});
  // The Adler-32 alone in the last chunk, wrong: libspng has the rows before
  // it reads that chunk.
  Bytes adler = z;
  adler.back() ^= 1;
  cases.push_back({"a wrong Adler-32 in a chunk of its own",
                   fileOf(p, adler, adler.size() - 4, false), true});

  Bytes badFilter = scanlines;
  badFilter[10 * (1 + 4000)] = 5;
  cases.push_back({"filter 5 on row 10", fileOf(p, test::zlibCompressed(badFilter)), false});
  Bytes wrongAdler = z;
  wrongAdler.back() ^= 1;
  cases.push_back({"a wrong Adler-32", fileOf(p, wrongAdler), false});
  Bytes shorter = scanlines;
  shorter.resize(shorter.size() - 100);
  cases.push_back({"a stream shorter than the image", fileOf(p, test::zlibCompressed(shorter)), false});
  cases.push_back({"no IEND", fileOf(p, z, 4096, false, {}), false});
  Bytes badIend = fileOf(p, z);
  badIend[badIend.size() - 1] ^= 1;
  cases.push_back({"IEND's CRC wrong", badIend, false});
  Bytes badCrc = fileOf(p, z, 4096, false);
  badCrc[8 + 25 + 4096 + 12 + 8 + 4096] ^= 1;  // the second IDAT chunk's CRC
  cases.push_back({"the second IDAT chunk's CRC wrong", badCrc, false});
  const Bytes half(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(z.size() / 2));
  const Bytes rest(z.begin() + static_cast<std::ptrdiff_t>(z.size() / 2), z.end());
  cases.push_back({"image data split by a tEXt chunk",
                   test::pngFile({header(p), test::pngChunk("IDAT", half),
                                  test::pngChunk("tEXt", text), test::pngChunk("IDAT", rest),
                                  iend}),
                   false});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes rows;
    EXPECT_FALSE(readFast(c.png, &rows));
    const std::string expected = reductionOf(c.png, true);
    EXPECT_EQ(expected.rfind("fault: ", 0) != 0, c.decodes) << expected.substr(0, 80);
    EXPECT_TRUE(reductionOf(c.png, false) == expected);
  }
}

TEST(FastPngRowsTest, StopsWhenLeftBeforeTheLastRow) {
  const PngPicture p = picture(1000, 1500, 3, 1);
  const Bytes png = fileOf(p, test::zlibCompressed(test::pngFilteredScanlines(p, 2)));
  const PngRowReader reader(png);
  Bytes row(4000);
  for (int round = 0; round < 3; ++round) {
    // Left at once, after a few rows, and with the ring of rows full.
    FastPngRows rows(png, reader.layout());
    for (int y = 0; y < round * round * 3; ++y) rows.readRow(row.data());
    if (round == 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  FastPngRows rows(png, reader.layout());
  for (int y = 0; y < 1500; ++y) rows.readRow(row.data());
  EXPECT_TRUE(rows.complete());
  EXPECT_TRUE(std::equal(row.begin(), row.begin() + 3, p.samples.end() - 3000));
}

}  // namespace
}  // namespace jumpbot
