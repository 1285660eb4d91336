// Tests of the encoder: every model round trips, bands join into one stream, failed writes.
#include "png/encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "png/decode.h"
#include "platform/fs.h"
#include "testing/files.h"

namespace jumpbot {
namespace {

// Checks writePng and PngWrite by writing images to temporary files and reading them back with
// decodePng. Small images with known samples pin down the file's header fields and the conversion
// of each model, while larger generated ones are cut into various band counts and deflated with
// and without pool threads. writeToFile() is the common path: it creates, encodes, closes and
// reads back one file. The PngWrite tests at the end rely on the image's storage and the pool
// outliving the write.
Image rgba8(PixelModel model, std::vector<std::uint8_t> bytes) {
  Image image;
  image.model = model;
  image.width = static_cast<std::int64_t>(bytes.size() / 8);
  image.height = 2;
  image.bytes = std::move(bytes);
  return image;
}

// Builds a single row at four words a pixel: 8 words give a width of 2.
Image rgba16(PixelModel model, std::vector<std::uint16_t> words) {
  Image image;
  image.model = model;
  image.width = static_cast<std::int64_t>(words.size() / 4);
  image.height = 1;
  image.words = std::move(words);
  return image;
}

// Writes `image` to a new file and returns what writePng said and the file's
// bytes.
struct Written {
  bool ok = false;
  std::vector<std::uint8_t> bytes;
};

Written writeToFile(const Image& image, const std::string& path, unsigned bands = 0,
                    ThreadPool& pool = ThreadPool::shared()) {
  platform::Status status;
  platform::File file = platform::File::createTruncated(path, &status);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns one.
  EXPECT_TRUE(status.ok()) << status.error();
  Written written;
  written.ok = writePng(image, file, bands, pool);
  // The file is closed before it is read back by path, so the bytes compared are those of the
  // finished file.
  EXPECT_TRUE(file.close().ok());
  const std::string content = test::readFile(path);
  written.bytes.assign(content.begin(), content.end());
  return written;
}

// One image with what its file must look like and what must come back. `decoded` differs from
// `input` where the file cannot hold the input's form: premultiplied colour returns as straight
// colour once some pixel is translucent.
struct EncodeCase {
  std::string name;
  Image input;
  std::uint8_t bitDepth;   // of the file
  std::uint8_t colorType;  // of the file
  bool transparency;       // whether the file has tRNS
  Image decoded;           // what reading the file back gives
};

// Looks for the type's letters anywhere in the file without walking the chunks, so it tells that
// they occur, not where.
bool hasChunk(const std::vector<std::uint8_t>& png, const std::string& type) {
  return std::search(png.begin(), png.end(), type.begin(), type.end()) != png.end();
}

std::vector<EncodeCase> encodeCases() {
  using M = PixelModel;
  std::vector<EncodeCase> cases;
  const std::vector<std::uint8_t> opaque8 = {1, 2, 3, 255, 40, 50, 60, 255,
                                             7, 8, 9, 255, 250, 251, 252, 255};
  cases.push_back({"premultiplied 8-bit, opaque", rgba8(M::kRGBA8Premultiplied, opaque8), 8, 2,
                   false, rgba8(M::kRGBA8Premultiplied, opaque8)});
  // At full alpha straight and premultiplied colour are the same numbers, and decodePng reports an
  // opaque file as premultiplied, so both opaque cases expect that model.
  cases.push_back({"straight 8-bit, opaque", rgba8(M::kRGBA8, opaque8), 8, 2, false,
                   rgba8(M::kRGBA8Premultiplied, opaque8)});
  // Premultiplied colour comes back divided by alpha, rounded to nearest.
  cases.push_back({"premultiplied 8-bit, translucent",
                   rgba8(M::kRGBA8Premultiplied, {100, 50, 0, 128, 0, 0, 0, 0,  //
                                                  10, 20, 30, 255, 1, 1, 2, 3}),
                   8, 6, false,
                   rgba8(M::kRGBA8, {199, 100, 0, 128, 0, 0, 0, 0,  //
                                     10, 20, 30, 255, 85, 85, 170, 3})});
  // Straight colour is stored untouched, even under an alpha of 0: 9, 8, 7, 0 must come back as it
  // is, where a premultiplied pixel would turn black.
  const std::vector<std::uint8_t> straight8 = {100, 50, 0, 128, 9, 8, 7, 0,
                                               10, 20, 30, 255, 1, 1, 2, 3};
  cases.push_back({"straight 8-bit, translucent", rgba8(M::kRGBA8, straight8), 8, 6, false,
                   rgba8(M::kRGBA8, straight8)});
  // The two bytes of 0x0102 differ, so swapped bytes would show, and 0xfffe differs from 0xffff
  // only in its low byte, so a loss of precision would show too.
  const std::vector<std::uint16_t> opaque16 = {0x0102, 0x0304, 0xfffe, 0xffff, 0, 1, 2, 0xffff};
  cases.push_back({"premultiplied 16-bit, opaque", rgba16(M::kRGBA16Premultiplied, opaque16), 16,
                   2, false, rgba16(M::kRGBA16Premultiplied, opaque16)});
  // 0x4000 at alpha 0x8000 is 16384 * 65535 / 32768 = 32767.5, which rounds up to 0x8000. The
  // second pixel has alpha 0, so its 5s become 0 instead of being divided by zero.
  cases.push_back({"premultiplied 16-bit, translucent",
                   rgba16(M::kRGBA16Premultiplied, {0x4000, 0x2000, 0, 0x8000, 5, 5, 5, 0}), 16, 6,
                   false, rgba16(M::kRGBA16, {0x8000, 0x4000, 0, 0x8000, 0, 0, 0, 0})});
  const std::vector<std::uint16_t> straight16 = {0x0102, 0x0304, 0x0506, 0x0708, 9, 8, 7, 0};
  cases.push_back({"straight 16-bit, translucent", rgba16(M::kRGBA16, straight16), 16, 6, false,
                   rgba16(M::kRGBA16, straight16)});

  Image gray8;
  gray8.model = M::kGray8;
  gray8.width = 3;
  gray8.height = 1;
  gray8.bytes = {0, 128, 255};
  cases.push_back({"grey 8-bit", gray8, 8, 0, false, gray8});
  Image gray16;
  gray16.model = M::kGray16;
  gray16.width = 1;
  gray16.height = 3;
  gray16.words = {0x0102, 0xfffe, 0};
  cases.push_back({"grey 16-bit", gray16, 16, 0, false, gray16});

  Image paletted;
  paletted.model = M::kPaletted;
  paletted.width = 2;
  paletted.height = 2;
  paletted.bytes = {0, 1, 2, 1};
  paletted.palette = {{10, 20, 30, 255}, {40, 50, 60, 128}, {70, 80, 90, 255}};
  cases.push_back({"paletted, translucent entry", paletted, 8, 3, true, paletted});
  // The same pixels with entry 1 raised from alpha 128 to 255: no entry is translucent any more,
  // so tRNS must be absent.
  Image opaquePalette = paletted;
  opaquePalette.palette[1][3] = 255;
  cases.push_back({"paletted, opaque", opaquePalette, 8, 3, false, opaquePalette});
  return cases;
}

TEST(WritePngTest, EachModelRoundTripsInItsColourType) {
  test::TempDir dir;
  for (const EncodeCase& c : encodeCases()) {
    SCOPED_TRACE(c.name);
    const Written written = writeToFile(c.input, dir.file("out.png"));
    ASSERT_TRUE(written.ok);
    // Guards the reads of bytes 24 and 25 below.
    ASSERT_GT(written.bytes.size(), 26u);
    // The signature takes 8 bytes, the IHDR chunk's length and type 8 more, and width and height 4
    // each, which puts the bit depth at 24 and the colour type at 25.
    EXPECT_EQ(written.bytes[24], c.bitDepth);
    EXPECT_EQ(written.bytes[25], c.colorType);
    EXPECT_EQ(hasChunk(written.bytes, "tRNS"), c.transparency);
    const Image back = decodePng(written.bytes);
    EXPECT_EQ(back.model, c.decoded.model);
    EXPECT_EQ(back.width, c.decoded.width);
    EXPECT_EQ(back.height, c.decoded.height);
    // Both sample vectors are compared, so the one that the model does not use has to match as
    // well.
    EXPECT_EQ(back.bytes, c.decoded.bytes);
    EXPECT_EQ(back.words, c.decoded.words);
    EXPECT_EQ(back.palette, c.decoded.palette);
  }
}

TEST(WritePngTest, IndicesBeyondThePaletteAreGivenEntries) {
  Image image;
  image.model = PixelModel::kPaletted;
  image.width = 3;
  image.height = 1;
  // The largest index is 3, so the one-entry palette must grow to four. Entry 2 is added although
  // no pixel uses it, since a palette is addressed by position.
  image.bytes = {0, 3, 1};
  image.palette = {{1, 2, 3, 4}};
  test::TempDir dir;
  const Written written = writeToFile(image, dir.file("out.png"));
  ASSERT_TRUE(written.ok);
  const Image back = decodePng(written.bytes);
  EXPECT_EQ(back.bytes, image.bytes);
  EXPECT_EQ(back.palette, (std::vector<PaletteEntry>{
                              {1, 2, 3, 4}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}}));
}

TEST(WritePngTest, RefusesImagesWithoutPixelsOrWithMismatchedStorage) {
  test::TempDir dir;
  Image noWidth;
  noWidth.height = 5;
  Image noHeight;
  noHeight.width = 5;
  Image shortStorage = rgba8(PixelModel::kRGBA8, {1, 2, 3, 4, 5, 6, 7, 8});
  // Seven bytes are left for a 1 x 2 image that needs eight.
  shortStorage.bytes.pop_back();
  Image wrongVector = rgba16(PixelModel::kRGBA16, {1, 2, 3, 4});
  // The eight bytes would be enough for one 16-bit pixel, but they are in the vector that this
  // model does not read, and `words` is empty.
  wrongVector.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  wrongVector.words.clear();
  for (const Image& image : {noWidth, noHeight, shortStorage, wrongVector}) {
    const Written written = writeToFile(image, dir.file("empty.png"));
    EXPECT_FALSE(written.ok);
    // The file was truncated when it was created, so a single byte here would mean that writing
    // began before the image was refused.
    EXPECT_TRUE(written.bytes.empty());
  }
}

TEST(WritePngTest, TruncatedLongerFileHoldsOnlyTheNewImage) {
  test::TempDir dir;
  const std::string path = dir.file("jump.720.png");
  test::writeFile(path, std::string(100000, 'x'));
  const Image image = rgba8(PixelModel::kRGBA8Premultiplied, {1, 2, 3, 255, 4, 5, 6, 255});
  const Written written = writeToFile(image, path);
  ASSERT_TRUE(written.ok);
  ASSERT_LT(written.bytes.size(), 1000u);
  // The closing IEND chunk: a length of 0, the type and its CRC. Finding it in the last 12 bytes
  // shows that nothing of the older file follows.
  const std::vector<std::uint8_t> iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
  EXPECT_TRUE(std::equal(iend.begin(), iend.end(), written.bytes.end() - 12));
  EXPECT_EQ(decodePng(written.bytes).bytes, image.bytes);
}

// A `width` x `height` image in `model` whose samples are random but for
// runs that compress, so that bands hold both kinds of deflate blocks.
Image bandedFixture(PixelModel model, std::int64_t width, std::int64_t height) {
  Image image;
  image.model = model;
  image.width = width;
  image.height = height;
  const auto samples = static_cast<std::size_t>(width * height * image.samplesPerPixel());
  std::uint64_t state = 99;
  // A 64-bit linear congruential generator that wraps on overflow. The shift drops the low 33
  // bits, which repeat with short periods in such a generator.
  const auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  };
  if (image.isSixteenBit()) {
    image.words.resize(samples);
    for (std::size_t i = 0; i < samples; ++i) {
      // One run of 64 samples in three is random; the others hold i / 997, which stays the same
      // for up to 997 samples.
      image.words[i] = static_cast<std::uint16_t>((i / 64) % 3 == 0 ? next() : i / 997);
    }
  } else {
    image.bytes.resize(samples);
    for (std::size_t i = 0; i < samples; ++i) {
      image.bytes[i] = static_cast<std::uint8_t>((i / 64) % 3 == 0 ? next() : i / 997);
    }
  }
  if (image.samplesPerPixel() == 4 && model != PixelModel::kRGBA8 && model != PixelModel::kRGBA16) {
    // Premultiplied colour never exceeds its alpha.
    for (std::size_t i = 0; i < samples; i += 4) {
      for (std::size_t k = 0; k < 3; ++k) {
        if (image.isSixteenBit()) {
          image.words[i + k] = std::min(image.words[i + k], image.words[i + 3]);
        } else {
          image.bytes[i + k] = std::min(image.bytes[i + k], image.bytes[i + 3]);
        }
      }
    }
  }
  if (model == PixelModel::kPaletted) {
    // Every byte value gets an entry, so no index lies beyond the palette. `i | 1` keeps each
    // alpha at 1 or more, and `i * 7` wraps: entry 37 gets 259 - 256 = 3.
    for (int i = 0; i < 256; ++i) {
      image.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i | 1)});
    }
  }
  return image;
}

// The same image with every alpha at its maximum.
Image opaque(Image image) {
  // Only for models with four samples a pixel. An image fills one of the two vectors, and the loop
  // over the empty one does nothing. Raising alpha cannot break the premultiplied rule.
  for (std::size_t i = 3; i < image.bytes.size(); i += 4) image.bytes[i] = 255;
  for (std::size_t i = 3; i < image.words.size(); i += 4) image.words[i] = 65535;
  return image;
}

struct BandedCase {
  std::string name;
  Image image;
};

std::vector<BandedCase> bandedCases() {
  using M = PixelModel;
  // The heights differ in how they divide: 301 rows split evenly by 7 but not by 2, 3 or 16, and
  // 257 is prime, so equal bands of several rows are impossible there.
  return {
      {"8-bit opaque", opaque(bandedFixture(M::kRGBA8Premultiplied, 720, 301))},
      {"8-bit translucent, premultiplied", bandedFixture(M::kRGBA8Premultiplied, 720, 301)},
      {"8-bit translucent, straight", bandedFixture(M::kRGBA8, 97, 300)},
      {"16-bit translucent", bandedFixture(M::kRGBA16Premultiplied, 50, 257)},
      {"16-bit opaque", opaque(bandedFixture(M::kRGBA16, 50, 257))},
      {"grey 8-bit", bandedFixture(M::kGray8, 33, 400)},
      {"grey 16-bit", bandedFixture(M::kGray16, 33, 400)},
      {"paletted", bandedFixture(M::kPaletted, 61, 300)},
  };
}

// Every band count gives a file that decodes to what one band gives, and
// the one-band file to the image itself (through the round trip above).
TEST(WritePngTest, BandsJoinIntoOneValidStream) {
  test::TempDir dir;
  for (const BandedCase& c : bandedCases()) {
    const Written single = writeToFile(c.image, dir.file("single.png"));
    ASSERT_TRUE(single.ok) << c.name;
    const Image expected = decodePng(single.bytes);
    // Only the opaque 8-bit premultiplied case gets in here, as a translucent file is decoded to
    // the straight model.
    if (c.image.model == PixelModel::kRGBA8Premultiplied && expected.model == c.image.model) {
      EXPECT_EQ(expected.bytes, c.image.bytes) << c.name;  // opaque: stored as it is
    }
    // `workers` is passed as the number of bands; the threads come from the shared pool.
    for (const unsigned workers : {2u, 3u, 7u, 16u}) {
      platform::Status status;
      platform::File file = platform::File::createTruncated(dir.file("banded.png"), &status);
      ASSERT_TRUE(writePng(c.image, file, workers)) << c.name;
      ASSERT_TRUE(file.close().ok()) << c.name;
      const std::string content = test::readFile(dir.file("banded.png"));
      const Image back = decodePng(std::vector<std::uint8_t>(content.begin(), content.end()));
      EXPECT_EQ(back.model, expected.model) << c.name << ", " << workers;
      // Decoded samples are compared, not file bytes, because cutting the rows elsewhere changes
      // the deflated stream and the chunks.
      EXPECT_EQ(back.bytes, expected.bytes) << c.name << ", " << workers;
      EXPECT_EQ(back.words, expected.words) << c.name << ", " << workers;
      EXPECT_EQ(back.palette, expected.palette) << c.name << ", " << workers;
    }
  }
}

// A write that fails part way gives false and no crash.
TEST(WritePngTest, AFailedWriteIsReported) {
  test::TempDir dir;
  const Image image = bandedFixture(PixelModel::kRGBA8Premultiplied, 720, 301);
  platform::Status status;
  platform::File file = platform::File::createTruncated(dir.file("out.png"), &status);
  ASSERT_TRUE(file.close().ok());  // every write fails from here on
  // The image is a valid one, so false can only come from the writes to the closed file.
  EXPECT_FALSE(writePng(image, file, 4));
}

// The bands give the same file however many threads deflate them, none
// but the caller's included.
TEST(WritePngTest, APoolWithoutThreadsWritesTheSameFile) {
  test::TempDir dir;
  // A pool of no threads leaves all bands to the calling thread.
  ThreadPool none(0);
  for (const BandedCase& c : bandedCases()) {
    for (const unsigned bands : {0u, 3u, 8u}) {
      const Written shared = writeToFile(c.image, dir.file("shared.png"), bands);
      const Written alone = writeToFile(c.image, dir.file("alone.png"), bands, none);
      ASSERT_TRUE(shared.ok && alone.ok) << c.name;
      // With equal band counts the files must match byte for byte, so neither the number of
      // threads nor the order in which bands finish may show in the output.
      EXPECT_TRUE(shared.bytes == alone.bytes) << c.name << ", " << bands << " bands";
    }
  }
}

// Without an idle worker the write is done when it is waited for.
TEST(PngWriteTest, WithoutWorkersWritesOnTheCallerWhenWaitedFor) {
  test::TempDir dir;
  const Image image = bandedFixture(PixelModel::kRGBA8Premultiplied, 720, 301);
  // Declared before the PngWrite so that it is destroyed after it: the write may still need the
  // pool in its destructor.
  ThreadPool none(0);
  platform::Status status;
  PngWrite write(image, platform::File::createTruncated(dir.file("out.png"), &status), none);
  // Creating the file made it empty, and with no worker to take the job nothing may be added
  // before wait().
  EXPECT_TRUE(test::readFile(dir.file("out.png")).empty());
  ASSERT_TRUE(write.wait());
  const std::string content = test::readFile(dir.file("out.png"));
  const Image back = decodePng(std::vector<std::uint8_t>(content.begin(), content.end()));
  EXPECT_EQ(back.width, 720);
  EXPECT_EQ(back.height, 301);
  // And on destruction, unwaited.
  { PngWrite unwaited(image, platform::File::createTruncated(dir.file("again.png"), &status), none); }
  // The inner braces end the PngWrite before this read, and its destructor must have written the
  // same bytes as the waited write.
  EXPECT_EQ(test::readFile(dir.file("again.png")), content);
}

TEST(PngWriteTest, WritesAndClosesInTheBackground) {
  test::TempDir dir;
  Image image = bandedFixture(PixelModel::kRGBA8Premultiplied, 720, 301);
  platform::Status status;
  PngWrite write(image, platform::File::createTruncated(dir.file("out.png"), &status));
  // Moving the image keeps its storage, which the write reads.
  const Image moved = std::move(image);
  // `moved` now owns the samples and, being declared after `write`, is destroyed before it.
  // Waiting here ends the job while the storage still exists.
  ASSERT_TRUE(write.wait());
  const std::string content = test::readFile(dir.file("out.png"));
  const Image back = decodePng(std::vector<std::uint8_t>(content.begin(), content.end()));
  EXPECT_EQ(back.width, 720);
  EXPECT_EQ(back.height, 301);
  EXPECT_EQ(write.wait(), true);  // waiting again gives the same answer
  EXPECT_FALSE(PngWrite().wait());  // no write at all
}

}  // namespace
}  // namespace jumpbot
