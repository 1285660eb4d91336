// Tests of the fast reader: rows as libspng gives them, repeats, every block kind, damaged files.
#include "png/fast_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/fault.h"
#include "png/decode.h"
#include "testing/png.h"

namespace jumpbot {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::PngPicture;
using test::noisyTruecolour;
using test::plainPngFile;

// Reads every row of `png` through FastPngRows, as 8-bit RGBA, and tells
// whether it found the file plain: inflating on a worker of `pool`, or on
// the caller when it has none.
// With the layout given: for files whose image data libspng refuses from
// its first bytes on.
bool readFast(const Bytes& png, const PngLayout& layout, Bytes* rgba,
              ThreadPool& pool = ThreadPool::shared()) {
  EXPECT_TRUE(FastPngRows::reads(layout));
  FastPngRows rows(png, layout, pool);
  EXPECT_EQ(rows.inBackground(), pool.threads() > 0);
  const auto rowBytes = static_cast<std::size_t>(layout.width) * 4;
  rgba->assign(rowBytes * static_cast<std::size_t>(layout.height), 0);
  for (std::int64_t y = 0; y < layout.height; ++y) {
    rows.readRow(rgba->data() + static_cast<std::size_t>(y) * rowBytes);
  }
  return rows.complete();
}

bool readFast(const Bytes& png, Bytes* rgba, ThreadPool& pool = ThreadPool::shared()) {
  return readFast(png, PngRowReader(png).layout(), rgba, pool);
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
    const PngPicture p = noisyTruecolour(c.width, c.height, c.channels, c.width + c.height);
    const Bytes z = test::zlibCompressed(test::pngFilteredScanlines(p, c.height));
    const Bytes png = plainPngFile(p, z, c.split, c.empties);
    const Image whole = decodePng(png);
    Bytes rows;
    EXPECT_TRUE(readFast(png, &rows));
    EXPECT_TRUE(rows == whole.bytes);
    // Inflated on the caller, the same rows.
    ThreadPool none(0);
    Bytes inlineRows;
    EXPECT_TRUE(readFast(png, &inlineRows, none));
    EXPECT_TRUE(inlineRows == rows);
    // And the pixels drawn, to the byte.
    for (std::size_t i = 0; i < std::size_t{c.width} * c.height; ++i) {
      for (unsigned k = 0; k < 4; ++k) {
        const std::uint16_t drawn = k < c.channels ? p.samples[i * c.channels + k] : 255;
        ASSERT_EQ(rows[i * 4 + k], drawn) << "pixel " << i << " channel " << k;
      }
    }
  }
}

// readRow says of each row whether it is the same as the row before it:
// rows copied from the row above, under every filter, RGB and RGBA, on a
// worker and on the caller; never of the first row, nor of rows after the
// file has shown a fault.
TEST(FastPngRowsTest, SaysWhichRowsRepeatTheRowAbove) {
  for (const unsigned channels : {3u, 4u}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    PngPicture p = noisyTruecolour(301, 90, channels, 5);
    const std::size_t rowSamples = std::size_t{p.width} * channels;
    std::vector<bool> repeats(p.height, false);
    for (std::uint32_t y = 1; y < p.height; ++y) {
      // Runs of one to four copies; the first row is copied too, so that a
      // row like the first (above it: zeros) is not taken for a repeat.
      if (y % 5 == 0 || y % 7 == 1) {
        std::copy_n(p.samples.begin() + static_cast<std::ptrdiff_t>((y - 1) * rowSamples),
                    rowSamples, p.samples.begin() + static_cast<std::ptrdiff_t>(y * rowSamples));
        repeats[y] = true;
      }
    }
    // Every filter at random, but half the repeats as encoders write them:
    // Up, all zeros; the row after such a one is unfiltered against it.
    Bytes scanlines = test::pngFilteredScanlines(p, 9);
    const std::size_t line = rowSamples + 1;
    for (std::uint32_t y = 1; y < p.height; ++y) {
      if (repeats[y] && y % 2 == 0) {
        std::fill_n(scanlines.begin() + static_cast<std::ptrdiff_t>(y * line), line, 0);
        scanlines[y * line] = 2;
      }
    }
    const Bytes png = plainPngFile(p, test::zlibCompressed(scanlines), 0, false);
    ThreadPool none(0);
    for (ThreadPool* pool : {&ThreadPool::shared(), &none}) {
      FastPngRows rows(png, PngRowReader(png).layout(), *pool);
      Bytes row(std::size_t{p.width} * 4);
      for (std::uint32_t y = 0; y < p.height; ++y) {
        ASSERT_EQ(rows.readRow(row.data()), repeats[y]) << "row " << y;
        for (std::uint32_t x = 0; x < p.width; ++x) {
          for (unsigned c = 0; c < 4; ++c) {
            const std::uint16_t want =
                c < channels ? p.samples[y * rowSamples + x * channels + c] : 255;
            ASSERT_EQ(row[std::size_t{x} * 4 + c], want) << "row " << y << ", x " << x;
          }
        }
      }
      EXPECT_TRUE(rows.complete());
    }
    // A file that breaks off: no repeat once the rows are zeros.
    Bytes cut = png;
    cut.resize(cut.size() / 2);
    FastPngRows rows(cut, PngRowReader(png).layout(), none);
    Bytes row(std::size_t{p.width} * 4);
    bool zerosRepeat = false;
    for (std::uint32_t y = 0; y < p.height; ++y) {
      const bool said = rows.readRow(row.data());
      zerosRepeat |= said && std::all_of(row.begin(), row.end(), [](std::uint8_t b) { return b == 0; });
    }
    EXPECT_FALSE(rows.complete());
    EXPECT_FALSE(zerosRepeat);
  }
}

TEST(FastPngRowsTest, ReadsEveryKindOfDeflateBlockAcrossChunks) {
  using test::Deflate;
  const PngPicture p = noisyTruecolour(300, 240, 4, 3);
  const Bytes scanlines = test::pngFilteredScanlines(p, 11);
  const Deflate kinds[] = {Deflate::kDefault, Deflate::kStored,     Deflate::kFixed,
                           Deflate::kHuffmanOnly, Deflate::kRunLengths, Deflate::kBest};
  ThreadPool none(0);
  for (const Deflate kind : kinds) {
    const Bytes z = test::zlibCompressed(scanlines, kind);
    // One chunk; a byte a chunk, so that the header, every block's header
    // and the Adler-32 are split; chunks that end inside stored blocks.
    for (const std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{65531}}) {
      SCOPED_TRACE("deflate kind " + std::to_string(static_cast<int>(kind)) + ", chunks of " +
                   std::to_string(split));
      const Bytes png = plainPngFile(p, z, split, split == 1);
      const Image whole = decodePng(png);
      for (ThreadPool* pool : {&ThreadPool::shared(), &none}) {
        Bytes rows;
        EXPECT_TRUE(readFast(png, &rows, *pool));
        EXPECT_TRUE(rows == whole.bytes);
      }
    }
  }
}

// A zlib stream of one fixed-code block, bits written from the first:
// `codes` are (value, bit count) pairs, Huffman codes already reversed.
Bytes fixedBlockStream(std::initializer_list<std::pair<unsigned, unsigned>> codes) {
  Bytes z = {0x78, 0x01};
  unsigned bits = 0;
  unsigned count = 0;
  for (const auto& [value, length] : codes) {
    bits |= value << count;
    count += length;
    while (count >= 8) {
      z.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) z.push_back(static_cast<std::uint8_t>(bits));
  z.insert(z.end(), {0, 0, 0, 1});  // the Adler-32 of nothing
  return z;
}

// The zlib stream `z` with a header whose first byte is `cmf` and whose
// flags are `flags`, its check bits set right.
Bytes withHeader(Bytes z, std::uint8_t cmf, std::uint8_t flags) {
  z[0] = cmf;
  z[1] = static_cast<std::uint8_t>(flags & 0xe0);
  z[1] = static_cast<std::uint8_t>(z[1] + (31 - (cmf * 256 + z[1]) % 31) % 31);
  return z;
}

TEST(FastPngRowsTest, FindsEveryDamagedOrOddStreamNotPlain) {
  const PngPicture p = noisyTruecolour(400, 90, 3, 8);
  const Bytes scanlines = test::pngFilteredScanlines(p, 4);
  const Bytes z = test::zlibCompressed(scanlines);
  const auto cut = [](const Bytes& b, std::size_t n) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
  };
  const auto joined = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  Bytes badAdler = z;
  badAdler.back() ^= 0x10;
  Bytes longer = scanlines;
  longer.push_back(0);
  Bytes badCrc = plainPngFile(p, z, 2000);
  badCrc[8 + 25 + 12 + 2000 + 8 + 100] ^= 1;  // inside the second IDAT chunk's data
  Bytes dictionary = withHeader(z, 0x78, 0x20);
  dictionary.insert(dictionary.begin() + 2, {0, 0, 0, 1});

  struct Case {
    std::string name;
    Bytes png;
    bool libspngDecodes;  // whether libspng takes the file (with what rows it gives)
  };
  const std::vector<Case> cases = {
      {"a wrong Adler-32", plainPngFile(p, badAdler), false},
      // libspng stops reading the image data once it has the rows.
      {"a wrong Adler-32 split over chunks", plainPngFile(p, badAdler, 3), true},
      {"no Adler-32", plainPngFile(p, cut(z, z.size() - 4)), true},
      {"half the Adler-32", plainPngFile(p, cut(z, z.size() - 2), 5), true},
      {"the stream cut short", plainPngFile(p, cut(z, z.size() / 2)), false},
      {"the stream cut short in chunks", plainPngFile(p, cut(z, z.size() / 2), 1000), false},
      {"a wrong CRC in the second IDAT chunk", badCrc, false},
      {"a byte after the stream", plainPngFile(p, joined(z, {0})), true},
      {"bytes after the stream in a chunk of their own",
       plainPngFile(p, joined(z, {1, 2, 3, 4, 5, 6, 7, 8, 9}), z.size()), true},
      {"a stream one byte longer than the image",
       plainPngFile(p, test::zlibCompressed(longer)), true},
      {"a window of 64 KiB", plainPngFile(p, withHeader(z, 0x88, z[1])), false},
      {"a preset dictionary", plainPngFile(p, dictionary), false},
      {"a method other than deflate", plainPngFile(p, withHeader(z, 0x77, z[1])), false},
      {"a wrong header check", plainPngFile(p, joined({0x78, 0x02}, Bytes(z.begin() + 2, z.end()))),
       false},
      // Length 3 at distance 1 before any byte; then the end of the block.
      {"a distance before the stream's start",
       plainPngFile(p, fixedBlockStream({{1, 1}, {1, 2}, {0x40, 7}, {0, 5}, {0, 7}})), false},
      {"block type 3", plainPngFile(p, fixedBlockStream({{1, 1}, {3, 2}, {0, 16}})), false},
  };
  const PngLayout layout{p.width, p.height, 3, 8, false, PixelModel::kRGBA8Premultiplied};
  ThreadPool none(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool decodes = true;
    try {
      decodePng(c.png);
    } catch (const Fault&) {
      decodes = false;
    }
    EXPECT_EQ(decodes, c.libspngDecodes);
    for (ThreadPool* pool : {&ThreadPool::shared(), &none}) {
      Bytes rows;
      EXPECT_FALSE(readFast(c.png, layout, &rows, *pool));
    }
  }
}

TEST(FastPngRowsTest, StopsWhenLeftBeforeTheLastRow) {
  const PngPicture p = noisyTruecolour(1000, 1500, 3, 1);
  const Bytes png = plainPngFile(p, test::zlibCompressed(test::pngFilteredScanlines(p, 2)));
  const PngRowReader reader(png);
  Bytes row(4000);
  ThreadPool none(0);
  for (ThreadPool* pool : {&ThreadPool::shared(), &none}) {
    for (int round = 0; round < 3; ++round) {
      // Left at once, after a few rows, and with the ring of rows full.
      FastPngRows rows(png, reader.layout(), *pool);
      for (int y = 0; y < round * round * 3; ++y) rows.readRow(row.data());
      if (round == 2 && rows.inBackground()) {
        // However late the worker is, it is left only once the ring is full.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!rows.waitsForRoom() && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::yield();
        }
        EXPECT_TRUE(rows.waitsForRoom()) << "the worker did not fill the ring";
      }
      if (round == 1) {
        EXPECT_FALSE(rows.complete());
      }
    }
    FastPngRows rows(png, reader.layout(), *pool);
    for (int y = 0; y < 1500; ++y) rows.readRow(row.data());
    EXPECT_TRUE(rows.complete());
    EXPECT_TRUE(std::equal(row.begin(), row.begin() + 3, p.samples.end() - 3000));
  }
}

}  // namespace
}  // namespace jumpbot
