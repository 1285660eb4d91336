// Tests of the row-by-row writer: the same picture back, and what it refuses.
#include "png/row_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "png/decode.h"
#include "platform/fs.h"
#include "testing/files.h"

namespace jumpbot {
namespace {

// The bytes of the file at `path`.
std::vector<std::uint8_t> bytesOf(const std::string& path) {
  const std::string text = test::readFile(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Rows of noise over a gradient, so that the filter and several chunks of
// deflated data are exercised.
std::vector<std::uint8_t> pictureRows(std::int64_t width, std::int64_t height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width * height * 3));
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    // The gradient rises by one every 7 bytes and the top byte of the noise adds 0 to 63: at i =
    // 700, 100 plus noise. The fixed seed gives the same rows on each run.
    rgb[i] = static_cast<std::uint8_t>(i / 7 + (noise >> 24) % 64);
  }
  return rgb;
}

TEST(PngRowWriterTest, RowsWrittenOneByOneDecodeToTheSamePicture) {
  struct Case {
    std::int64_t width;
    std::int64_t height;
  };
  // One pixel; a row only; a picture whose data spans several IDAT chunks.
  for (const Case c : {Case{1, 1}, Case{5, 1}, Case{300, 3}, Case{700, 900}}) {
    test::TempDir dir;
    const std::string path = dir.file("sheet.png");
    platform::Status status;
    platform::File file = platform::File::createTruncated(path, &status);
    ASSERT_TRUE(status.ok()) << status.error();
    const std::vector<std::uint8_t> rgb = pictureRows(c.width, c.height);
    PngRowWriter writer(file, c.width);
    for (std::int64_t y = 0; y < c.height; ++y) {
      ASSERT_TRUE(writer.writeRow(rgb.data() + y * c.width * 3)) << c.width << " x " << c.height;
    }
    EXPECT_EQ(writer.rows(), c.height);
    // Until finish() the header holds a height of 0, so decoding has to wait for it.
    ASSERT_TRUE(writer.finish());
    ASSERT_TRUE(file.close().ok());

    const Image image = decodePng(bytesOf(path));
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    ASSERT_EQ(image.model, PixelModel::kRGBA8Premultiplied);
    bool same = true;
    // Three bytes per pixel went in and four come out; an alpha of 255 leaves premultiplied
    // colours as they were.
    for (std::size_t i = 0; i < rgb.size() / 3 && same; ++i) {
      same = image.bytes[4 * i] == rgb[3 * i] && image.bytes[4 * i + 1] == rgb[3 * i + 1] &&
             image.bytes[4 * i + 2] == rgb[3 * i + 2] && image.bytes[4 * i + 3] == 255;
    }
    EXPECT_TRUE(same) << c.width << " x " << c.height;
  }
}

TEST(PngRowWriterTest, RefusesAnImageWithoutRowsAndRowsAfterTheEnd) {
  test::TempDir dir;
  platform::Status status;
  platform::File file = platform::File::createTruncated(dir.file("empty.png"), &status);
  ASSERT_TRUE(status.ok()) << status.error();
  PngRowWriter writer(file, 4);
  // Fails for want of rows, yet still marks the writer finished, which is why the row below is
  // refused.
  EXPECT_FALSE(writer.finish());
  const std::uint8_t row[12] = {};
  EXPECT_FALSE(writer.writeRow(row));

  platform::File closed;
  // The constructor already writes the signature and header, so its failure makes the writer
  // refuse the first row.
  PngRowWriter failing(closed, 4);
  EXPECT_FALSE(failing.writeRow(row));
  EXPECT_FALSE(failing.finish());
}

}  // namespace
}  // namespace jumpbot
