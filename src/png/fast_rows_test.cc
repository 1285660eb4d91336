#include "png/fast_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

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
bool readFast(const Bytes& png, Bytes* rgba, ThreadPool& pool = ThreadPool::shared()) {
  const PngRowReader reader(png);
  EXPECT_TRUE(FastPngRows::reads(reader.layout()));
  FastPngRows rows(png, reader.layout(), pool);
  EXPECT_EQ(rows.inBackground(), pool.threads() > 0);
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
      if (round == 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
