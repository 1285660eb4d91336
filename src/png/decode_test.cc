// Tests of the decoder: every colour type and depth, transparency, damaged files, hostile headers.
#include "png/decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "png/texts.h"
#include "base/fault.h"
#include "testing/png.h"

namespace jumpbot {
namespace {

using test::PngPicture;
using test::bigEndian16;
using test::makePng;
using test::pngChunk;
using test::pngFile;
using test::pngHeaderData;

// The message of the Fault that decoding `data` raises, or "" when it
// decodes.
std::string decodeError(const std::vector<std::uint8_t>& data) {
  try {
    // The decoded image is dropped, as callers compare only the text. An exception that is not a
    // Fault passes through and fails the calling test.
    decodePng(data);
  } catch (const Fault& fault) {
    return fault.message();
  }
  return "";
}

// 11 x 7 gives every Adam7 pass some pixels and rows of odd lengths.
constexpr std::uint32_t kWidth = 11;
// Adam7's second pass starts at column 4 and its third at row 4, so a picture of 4 pixels or fewer
// on a side would leave a pass empty.
constexpr std::uint32_t kHeight = 7;

// A sample value at the file's bit depth that differs between neighbours and
// channels; 16-bit values have different high and low bytes.
std::uint16_t sampleAt(std::uint32_t x, std::uint32_t y, int c, int depth) {
  // The three factors are odd, so one step in x, y or c changes the value modulo any power of two,
  // even at depth 1: pixel (0, 0) gives 3, stored as 1, and pixel (1, 0) gives 10, stored as 0.
  const std::uint32_t v = x * 7 + y * 13 + static_cast<std::uint32_t>(c) * 5 + 3;
  // For v = 3 this is 3 * 2671 + 258 = 8271 = 0x204f, so a decoder that swapped or dropped a byte
  // would show. The mask wraps larger products into 16 bits.
  if (depth == 16) return static_cast<std::uint16_t>((v * 2671 + 0x0102) & 0xffff);
  return static_cast<std::uint16_t>(v % (1u << depth));
}

// One row of the table: a kind of file and the model it must decode to. Interlacing is the other
// half of the test parameter, because it must change neither the model nor the pixels.
struct DecodeCase {
  std::uint8_t colorType;
  std::uint8_t bitDepth;
  bool transparency;  // with a tRNS chunk
  PixelModel model;   // the decoded model
};

// GoogleTest needs names that are unique within the suite and made of letters, digits and
// underscores. Indexed colour of 1 bit with tRNS, interlaced, becomes
// type3_depth1_tRNS_interlaced.
std::string caseName(const ::testing::TestParamInfo<std::tuple<DecodeCase, bool>>& info) {
  const DecodeCase& c = std::get<0>(info.param);
  return "type" + std::to_string(c.colorType) + "_depth" + std::to_string(c.bitDepth) +
         (c.transparency ? "_tRNS" : "") + (std::get<1>(info.param) ? "_interlaced" : "");
}

// The picture of a case: every pixel from sampleAt, except that the key
// colour of tRNS is that of pixel (1, 0); indexed colour gets a palette of
// 2^depth entries (200 at 8 bits, the indices wrapped below it) and a tRNS
// shorter than the palette: (0, 128, 7) or its start.
PngPicture pictureOf(const DecodeCase& c, bool interlaced) {
  PngPicture p;
  p.width = kWidth;
  p.height = kHeight;
  p.bitDepth = c.bitDepth;
  p.colorType = c.colorType;
  p.interlaced = interlaced;
  const int channels = test::pngChannels(c.colorType);
  // Zero for the other colour types, which skips both the wrapping of samples and the palette loop
  // below. Depths 1, 2, 4 and 8 give 2, 4, 16 and 200 entries.
  const std::uint32_t entries = c.colorType == 3 ? std::min(1u << c.bitDepth, 200u) : 0;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      for (int k = 0; k < channels; ++k) {
        std::uint16_t v = sampleAt(x, y, k, c.bitDepth);
        // An index at or above the entry count would make decodePng append black entries, and the
        // test's comparison of palette sizes would then fail.
        if (entries != 0) v = static_cast<std::uint16_t>(v % entries);
        p.samples.push_back(v);
      }
    }
  }
  // The first two components wrap at 256 (entry 199 starts with 598, stored as 86), but 255 - i
  // does not repeat within 200 entries, so no two entries are equal.
  for (std::uint32_t i = 0; i < entries; ++i) {
    p.palette.push_back(static_cast<std::uint8_t>(i * 3 + 1));
    p.palette.push_back(static_cast<std::uint8_t>(i * 5 + 2));
    p.palette.push_back(static_cast<std::uint8_t>(255 - i));
  }
  if (c.transparency) {
    std::vector<std::uint8_t> trns;
    if (c.colorType == 3) {
      trns = {0, 128, 7};
      // At least one entry stays beyond the end of tRNS, so the default alpha of 255 is tested
      // too. Two entries keep one alpha, (0); four or more keep all three.
      trns.resize(std::min<std::size_t>(3, entries - 1));
    } else {
      // Samples lie pixel after pixel, so index channels + k is channel k of pixel (1, 0). The key
      // takes two bytes a channel whatever the bit depth: an 8-bit grey key of 10 is stored as 0,
      // 10.
      for (int k = 0; k < channels; ++k) {
        const auto key = bigEndian16(p.samples[static_cast<std::size_t>(channels) + k]);
        trns.insert(trns.end(), key.begin(), key.end());
      }
    }
    p.transparency = trns;
  }
  return p;
}

// A sample at the file's bit depth widened to 8 bits by bit replication
// (16-bit samples stay as they are).
std::uint16_t widened(std::uint16_t v, int depth) {
  // The factors repeat the bit pattern across the byte: 85 is 01010101 in binary and 17 is 0x11,
  // so the 4-bit value 7 becomes 0x77 = 119 and the highest value of each depth becomes 255.
  switch (depth) {
    case 1: return static_cast<std::uint16_t>(v * 255);
    case 2: return static_cast<std::uint16_t>(v * 85);
    case 4: return static_cast<std::uint16_t>(v * 17);
    default: return v;
  }
}

// The stored colour value that pixel (x, y) of `p` must decode to.
std::array<std::uint16_t, 4> expectedAt(const PngPicture& p, const DecodeCase& c, std::uint32_t x,
                                        std::uint32_t y) {
  const int channels = test::pngChannels(c.colorType);
  // Index of the pixel's first sample: pixel (2, 1) of a truecolour picture 11 wide starts at (11
  // + 2) * 3 = 39.
  const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * channels;
  const std::uint16_t opaque = c.bitDepth == 16 ? 65535 : 255;
  // Call it only for channels the colour type has; a larger k would read the next pixel's samples,
  // or past the end at the last pixel.
  auto s = [&](int k) { return widened(p.samples[i + k], c.bitDepth); };
  bool keyed = false;
  // The key is compared at the file's own depth, before widening, and all channels must match.
  // Pixels other than (1, 0) may share its colour, which is frequent at low depths, and must be
  // transparent too. Indexed colour is left out because its tRNS holds an alpha for each entry,
  // not a key.
  if (c.transparency && c.colorType != 3) {
    keyed = true;
    for (int k = 0; k < channels; ++k) keyed = keyed && p.samples[i + k] == p.samples[channels + k];
  }
  switch (c.colorType) {
    case 0:
      // The three zeros are padding: the test compares as many channels as the decoded model has,
      // here one.
      if (!c.transparency) return {s(0), 0, 0, 0};
      return {s(0), s(0), s(0), keyed ? std::uint16_t{0} : opaque};
    case 2: return {s(0), s(1), s(2), keyed ? std::uint16_t{0} : opaque};
    // An index is a position in the palette and is not widened: index 1 of a 1-bit file stays 1,
    // where a grey sample would become 255.
    case 3: return {p.samples[i], 0, 0, 0};
    case 4: return {s(0), s(0), s(0), s(1)};
    default: return {s(0), s(1), s(2), s(3)};
  }
}

class DecodeTableTest : public ::testing::TestWithParam<std::tuple<DecodeCase, bool>> {};

// Builds the picture of the case, writes it as a PNG and compares the decoded image with
// expectedAt, which works from the picture's samples and not from the file. Model and sizes are
// asserted first because the pixel loop relies on them.
TEST_P(DecodeTableTest, DecodesModelSizeAndEveryPixel) {
  const DecodeCase c = std::get<0>(GetParam());
  const PngPicture picture = pictureOf(c, std::get<1>(GetParam()));
  const Image image = decodePng(makePng(picture));

  ASSERT_EQ(image.model, c.model);
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  // Rows are stored without padding and low depths are unpacked: a paletted picture takes 11 * 7 =
  // 77 bytes even at 1 bit a pixel. The samples are in bytes or in words by the model, and the
  // other vector must stay empty.
  const std::size_t stored = static_cast<std::size_t>(kWidth) * kHeight * image.samplesPerPixel();
  ASSERT_EQ(image.isSixteenBit() ? image.words.size() : image.bytes.size(), stored);
  EXPECT_TRUE(image.isSixteenBit() ? image.bytes.empty() : image.words.empty());
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const Color color = image.at(x, y);
      const auto expected = expectedAt(picture, c, x, y);
      for (int k = 0; k < image.samplesPerPixel(); ++k) {
        // ASSERT ends the test at the first wrong channel, so one decoding error does not print a
        // failure for each pixel.
        ASSERT_EQ(color.channels[k], expected[k]) << "pixel (" << x << ", " << y << ") channel " << k;
      }
    }
  }
  if (c.colorType == 3) {
    // Equal sizes hold because pictureOf keeps the indices below the entry count; the appended
    // entries have a test of their own further down.
    ASSERT_EQ(image.palette.size(), picture.palette.size() / 3);
    for (std::size_t i = 0; i < image.palette.size(); ++i) {
      // transparency is dereferenced only when the case has a tRNS. The conditional makes a
      // temporary vector in either case, and the reference keeps it alive until the end of the
      // loop body.
      const std::vector<std::uint8_t>& trns =
          c.transparency ? *picture.transparency : std::vector<std::uint8_t>{};
      // With four entries and the tRNS (0, 128, 7), the expected alphas are 0, 128, 7 and 255.
      const std::uint8_t alpha = i < trns.size() ? trns[i] : 255;
      const PaletteEntry entry = {picture.palette[i * 3], picture.palette[i * 3 + 1],
                                  picture.palette[i * 3 + 2], alpha};
      ASSERT_EQ(image.palette[i], entry) << "entry " << i;
    }
  } else {
    EXPECT_TRUE(image.palette.empty());
  }
  // The key colour is that of pixel (1, 0), so it must read as transparent.
  if (c.transparency && c.colorType != 3) {
    EXPECT_EQ(image.at(1, 0).channels[3], 0);
  }
}

// Short names for the table below: P marks the premultiplied models, S the RGBA models that are
// not premultiplied.
constexpr PixelModel kG8 = PixelModel::kGray8;
constexpr PixelModel kG16 = PixelModel::kGray16;
constexpr PixelModel kP8 = PixelModel::kRGBA8Premultiplied;
constexpr PixelModel kS8 = PixelModel::kRGBA8;
constexpr PixelModel kP16 = PixelModel::kRGBA16Premultiplied;
constexpr PixelModel kS16 = PixelModel::kRGBA16;
constexpr PixelModel kPal = PixelModel::kPaletted;

// 26 kinds of file, each plain and interlaced, make 52 tests. Colour types 4 and 6 have no tRNS
// rows, since PNG forbids that chunk where the file has an alpha channel.
INSTANTIATE_TEST_SUITE_P(
    AllColourTypes, DecodeTableTest,
    ::testing::Combine(::testing::Values(DecodeCase{0, 1, false, kG8}, DecodeCase{0, 2, false, kG8},
                                         DecodeCase{0, 4, false, kG8}, DecodeCase{0, 8, false, kG8},
                                         DecodeCase{0, 16, false, kG16},
                                         DecodeCase{0, 1, true, kS8}, DecodeCase{0, 2, true, kS8},
                                         DecodeCase{0, 4, true, kS8}, DecodeCase{0, 8, true, kS8},
                                         DecodeCase{0, 16, true, kS16},
                                         DecodeCase{2, 8, false, kP8}, DecodeCase{2, 16, false, kP16},
                                         DecodeCase{2, 8, true, kS8}, DecodeCase{2, 16, true, kS16},
                                         DecodeCase{3, 1, false, kPal}, DecodeCase{3, 2, false, kPal},
                                         DecodeCase{3, 4, false, kPal}, DecodeCase{3, 8, false, kPal},
                                         DecodeCase{3, 1, true, kPal}, DecodeCase{3, 2, true, kPal},
                                         DecodeCase{3, 4, true, kPal}, DecodeCase{3, 8, true, kPal},
                                         DecodeCase{4, 8, false, kS8}, DecodeCase{4, 16, false, kS16},
                                         DecodeCase{6, 8, false, kS8}, DecodeCase{6, 16, false, kS16}),
                       ::testing::Bool()),
    caseName);

// Literal values, independent of the table's expectation helper.
TEST(DecodePngTest, LowDepthGreyIsWidenedByBitReplication) {
  // The samples are given at the file's depth, the bytes as they must come out: at 2 bits the
  // value 2 becomes 2 * 85 = 170.
  struct Case {
    std::uint8_t depth;
    std::vector<std::uint16_t> samples;
    std::vector<std::uint8_t> bytes;
  };
  for (const Case& c : {Case{1, {0, 1, 1, 0}, {0, 255, 255, 0}},
                        Case{2, {0, 1, 2, 3}, {0, 85, 170, 255}},
                        Case{4, {0, 1, 7, 15}, {0, 17, 119, 255}}}) {
    PngPicture p;
    // Each case has four samples to match. At 1 bit they fill half a byte, so the comparison also
    // shows that the padding bits of a row do not become pixels.
    p.width = 4;
    p.height = 1;
    p.colorType = 0;
    p.bitDepth = c.depth;
    p.samples = c.samples;
    const Image image = decodePng(makePng(p));
    EXPECT_EQ(image.model, PixelModel::kGray8);
    // The braces turn the depth into an int; a uint8_t would be printed as a character.
    EXPECT_EQ(image.bytes, c.bytes) << "depth " << int{c.depth};
  }
}

TEST(DecodePngTest, TruecolourKeyIsTransparentAndOtherColoursOpaque) {
  PngPicture p;
  p.width = 3;
  p.height = 1;
  p.colorType = 2;
  // The second pixel differs from the key by 1 in blue alone, so a comparison that skipped a
  // channel would make it transparent.
  p.samples = {10, 20, 30, 10, 20, 31, 10, 20, 30};
  p.transparency = std::vector<std::uint8_t>{0, 10, 0, 20, 0, 30};
  const Image image = decodePng(makePng(p));
  EXPECT_EQ(image.model, PixelModel::kRGBA8);
  // The transparent pixels keep their colour 10, 20, 30 beside alpha 0. A premultiplied model
  // could not hold that, which is why a key colour leads to kRGBA8.
  EXPECT_EQ(image.bytes, (std::vector<std::uint8_t>{10, 20, 30, 0, 10, 20, 31, 255, 10, 20, 30, 0}));
}

TEST(DecodePngTest, SixteenBitSamplesAreInHostOrder) {
  PngPicture p;
  p.width = 1;
  p.height = 1;
  p.colorType = 2;
  p.bitDepth = 16;
  // The two bytes of each sample differ, so a missing swap would show: 0x0102 would read as
  // 0x0201.
  p.samples = {0x0102, 0xa0b0, 0xfffe};
  const Image image = decodePng(makePng(p));
  EXPECT_EQ(image.model, PixelModel::kRGBA16Premultiplied);
  EXPECT_EQ(image.words, (std::vector<std::uint16_t>{0x0102, 0xa0b0, 0xfffe, 0xffff}));
}

TEST(DecodePngTest, GammaIsNotApplied) {
  PngPicture p;
  p.width = 2;
  p.height = 1;
  p.colorType = 2;
  p.samples = {10, 100, 200, 50, 128, 250};
  // The chunk stores gamma times 100000 as a big-endian 32-bit number: 0x2710 is 10000. So strong
  // a gamma would visibly move middle values such as 100 and 128 if it were applied.
  p.extraChunks = {pngChunk("gAMA", {0x00, 0x00, 0x27, 0x10})};  // gamma 0.1
  const Image image = decodePng(makePng(p));
  EXPECT_EQ(image.bytes, (std::vector<std::uint8_t>{10, 100, 200, 255, 50, 128, 250, 255}));
}

TEST(DecodePngTest, IndicesBeyondThePaletteGetOpaqueBlackEntries) {
  PngPicture p;
  p.width = 3;
  p.height = 1;
  p.colorType = 3;
  // Index 5 lies beyond the two entries of the palette, so entries 2 to 5 must be added.
  p.samples = {0, 5, 1};
  p.palette = {1, 2, 3, 4, 5, 6};
  p.transparency = std::vector<std::uint8_t>{9};
  const Image image = decodePng(makePng(p));
  EXPECT_EQ(image.bytes, (std::vector<std::uint8_t>{0, 5, 1}));
  // The palette grows to the highest index used plus one, not to 256. Entries 2 to 4 are filled as
  // well, although no pixel uses them, so that index 5 finds its place.
  ASSERT_EQ(image.palette.size(), 6u);
  EXPECT_EQ(image.palette[0], (PaletteEntry{1, 2, 3, 9}));
  EXPECT_EQ(image.palette[1], (PaletteEntry{4, 5, 6, 255}));
  for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(image.palette[i], (PaletteEntry{0, 0, 0, 255}));
}

// A valid 4 x 4 RGBA file with enough image data to cut into.
std::vector<std::uint8_t> validFile() {
  PngPicture p;
  p.width = 4;
  p.height = 4;
  p.colorType = 6;
  // 4 * 4 pixels of 4 channels make 64 samples. As 37 is odd, the 64 values all differ, which
  // leaves deflate little to shorten.
  for (int i = 0; i < 64; ++i) p.samples.push_back(static_cast<std::uint16_t>(i * 37 % 256));
  return makePng(p);
}

std::vector<std::uint8_t> prefix(const std::vector<std::uint8_t>& data, std::size_t n) {
  // n must not exceed the size of data, as the end iterator would then lie outside the vector.
  return {data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n)};
}

// A file with the header `ihdr` and a short, invalid IDAT.
std::vector<std::uint8_t> headerOnly(const std::vector<std::uint8_t>& ihdr) {
  // 0x78, 0x9c is a valid zlib header and the next byte opens a stored block whose length field is
  // cut off. A header that passes the checks therefore still fails at the image data, and
  // decodeError never returns an empty text for such a file.
  return pngFile({pngChunk("IHDR", ihdr), pngChunk("IDAT", {0x78, 0x9c, 1, 2, 3}),
                  pngChunk("IEND", {})});
}

TEST(DecodePngTest, CutShortInputIsUnexpectedEof) {
  const std::vector<std::uint8_t> file = validFile();
  // IHDR takes 25 bytes: 4 of length, 4 of type, 13 of data and 4 of CRC. The check below looks
  // for the type 4 bytes into the next chunk, so a change in what makePng writes stops the test
  // here.
  const std::size_t idat = 8 + 25;  // the IDAT chunk follows signature and IHDR
  ASSERT_EQ(std::string(file.begin() + idat + 4, file.begin() + idat + 8), "IDAT");
  // The cuts fall, in order, before the first byte, inside the signature, right after it, inside
  // IHDR, 4 bytes into the image data, before IEND and inside IEND. The last two leave the image
  // data whole, so they show that the file is read to its very end.
  for (const std::size_t n : {std::size_t{0}, std::size_t{5}, std::size_t{8}, std::size_t{20},
                              idat + 12, file.size() - 12, file.size() - 5}) {
    EXPECT_EQ(decodeError(prefix(file, n)), kUnexpectedEofText) << n << " of " << file.size();
  }
  EXPECT_EQ(decodeError(file), "");
}

TEST(DecodePngTest, WrongSignatureIsNotAPngFile) {
  std::vector<std::uint8_t> file = validFile();
  file[1] = 'Q';
  EXPECT_EQ(decodeError(file), kNotPngText);
  // Three bytes are too few for a signature, but a wrong byte among them counts before the
  // shortness; five correct bytes are an unexpected EOF instead.
  EXPECT_EQ(decodeError(prefix(file, 3)), kNotPngText);
  const std::string gif = "GIF89a\x01\x00\x01\x00";
  EXPECT_EQ(decodeError({gif.begin(), gif.end()}), kNotPngText);
}

TEST(DecodePngTest, MalformedDataIsInvalidFormatWithAReason) {
  const std::vector<std::uint8_t> file = validFile();
  std::vector<std::uint8_t> badHeaderCrc = file;
  // Byte 29, the first of the CRC: the signature's 8 bytes, the chunk's length and type in 8 more,
  // and 13 bytes of header data come before it.
  badHeaderCrc[8 + 8 + 13] ^= 1;
  std::vector<std::uint8_t> badDataCrc = file;
  badDataCrc[file.size() - 12 - 1] ^= 1;  // the last CRC byte of IDAT
  std::vector<std::uint8_t> badData = file;
  // Byte 45 is the fifth byte of the IDAT data, past the two bytes of zlib header.
  badData[8 + 25 + 8 + 4] ^= 0xff;  // inside the deflate stream

  const std::string prefixText(kInvalidFormatPrefix);
  for (const auto& [name, data] : std::vector<std::pair<std::string, std::vector<std::uint8_t>>>{
           {"IHDR CRC", badHeaderCrc},
           {"IDAT CRC", badDataCrc},
           {"deflate data", badData},
           {"bit depth 3", headerOnly(pngHeaderData(4, 4, 3, 0, false))},
           {"truecolour of 4 bits", headerOnly(pngHeaderData(4, 4, 4, 2, false))},
           {"colour type 5", headerOnly(pngHeaderData(4, 4, 8, 5, false))},
           {"interlace method 2", [] {
              // pngHeaderData takes interlacing as a flag, so the invalid method 2 is written into
              // the last of the 13 header bytes by hand.
              auto ihdr = pngHeaderData(4, 4, 8, 0, false);
              ihdr[12] = 2;
              return headerOnly(ihdr);
            }()},
           {"width 0", headerOnly(pngHeaderData(0, 4, 8, 0, false))},
           {"indexed without PLTE", headerOnly(pngHeaderData(4, 4, 8, 3, false))},
           {"grey with corrupt zlib", headerOnly(pngHeaderData(4, 4, 8, 0, false))},
       }) {
    const std::string error = decodeError(data);
    EXPECT_EQ(error.substr(0, prefixText.size()), prefixText) << name << ": " << error;
    // The text must go on after the prefix, but the wording of the reason is left open.
    EXPECT_GT(error.size(), prefixText.size()) << name;
  }
}

TEST(DecodePngTest, HostileHeadersAreRefusedBeforeAllocating) {
  const std::string tooLarge(kImageTooLargeText);
  // Both sides are within kMaxPngSide, so the pixel count alone refuses this one: 3.6 billion
  // pixels, at 8 bytes each 28.8 GB.
  EXPECT_EQ(decodeError(headerOnly(pngHeaderData(60000, 60000, 16, 6, false))), tooLarge);
  // Just over 2^24 pixels in all is within kMaxPngPixels, so here and in the next line only the
  // bound on a side can refuse.
  EXPECT_EQ(decodeError(headerOnly(pngHeaderData((1u << 24) + 1, 1, 8, 0, false))), tooLarge);
  EXPECT_EQ(decodeError(headerOnly(pngHeaderData(1, (1u << 24) + 1, 8, 0, false))), tooLarge);
  // One row too many: 2^13 * (2^12 + 1) is 2^25 + 8192 pixels.
  EXPECT_EQ(decodeError(headerOnly(pngHeaderData(1u << 13, (1u << 12) + 1, 8, 0, false))), tooLarge);
  // Exactly at the bound the header passes and the bad image data fails.
  const std::string atBound = decodeError(headerOnly(pngHeaderData(1u << 13, 1u << 12, 8, 0, false)));
  EXPECT_TRUE(atBound.starts_with(kInvalidFormatPrefix)) << atBound;
}

TEST(DecodePngTest, UnsupportedFeatures) {
  const std::string unsupported(kUnsupportedFeaturePrefix);
  PngPicture p;
  p.width = 1;
  p.height = 1;
  p.colorType = 0;
  p.samples = {7};
  // The case of the first letter decides: a capital makes a chunk critical, so this one is
  // refused, while zzZz below is ancillary and skipped.
  p.extraChunks = {pngChunk("ZZZZ", {1, 2, 3})};  // critical, unknown
  const std::string unknown = decodeError(makePng(p));
  EXPECT_EQ(unknown.rfind(unsupported, 0), 0u) << unknown;

  // A zTXt chunk that inflates beyond the limit of one chunk, and a small one.
  auto ztxtChunk = [](std::size_t inflated) {
    const std::vector<std::uint8_t> text(inflated, 'a');
    // compressBound gives room for the worst case; compress then sets size to the length really
    // written, and the second resize cuts the chunk's data to it.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::vector<std::uint8_t> data = {'k', 0, 0};  // keyword "k", deflate
    data.resize(3 + size);
    EXPECT_EQ(compress(data.data() + 3, &size, text.data(), static_cast<uLong>(text.size())), Z_OK);
    data.resize(3 + size);
    return pngChunk("zTXt", data);
  };
  // A run of one letter deflates to a tiny fraction of its length, so the chunk is small in the
  // file and only its inflated size breaks the limit, by one byte.
  p.extraChunks = {ztxtChunk(kMaxPngChunkBytes + 1)};
  const std::string bomb = decodeError(makePng(p));
  EXPECT_EQ(bomb.rfind(unsupported, 0), 0u) << bomb;

  // Harmless ancillary chunks, known or not, are passed over.
  p.extraChunks = {pngChunk("tEXt", {'k', 0, 'v'}), ztxtChunk(1000), pngChunk("zzZz", {1})};
  EXPECT_EQ(decodePng(makePng(p)).bytes, std::vector<std::uint8_t>{7});
}

// The chunk cache's figure from the chunks' lengths alone: ancillary chunks
// up to IEND as stored, a compressed one as the most it can inflate to
// (counted once more for the buffer it inflates in), a suggested palette
// twice, 256 bytes an entry; a chunk cut short counts as its header says
// and ends the walk.
TEST(PngChunkCacheBytesTest, CountsTheAncillaryChunksUpToIendFromTheirLengths) {
  using Bytes = std::vector<std::uint8_t>;
  const Bytes ihdr = pngChunk("IHDR", pngHeaderData(1, 1, 8, 0, false));
  const Bytes idat = pngChunk("IDAT", {0x78, 0x9c, 1, 2, 3});
  const Bytes iend = pngChunk("IEND", {});
  // The filler is not valid data for the compressed types, which does not matter here: the figure
  // comes from chunk lengths and types, and nothing is inflated.
  const auto chunk = [](const char* type, std::size_t bytes) {
    return pngChunk(type, Bytes(bytes, 'a'));
  };
  // Takes the file by value and drops bytes from its end. A tEXt chunk of 1000 bytes takes 1012 in
  // the file: cutting 995 leaves 17, its 8-byte header and some data, while cutting 1005 leaves 7,
  // less than a header.
  const auto cut = [](Bytes file, std::size_t bytes) {
    file.resize(file.size() - bytes);
    return file;
  };
  // The capped case reaches this with a zTXt of 100000 bytes, which could inflate to 103,200,000,
  // above the 67,108,864 of the cap. The cache and the inflating buffer are each counted at the
  // cap, hence twice kCap.
  constexpr std::int64_t kCap = std::int64_t{kMaxPngChunkCacheBytes};
  // The expected figures are written as sums to show their parts: 256 for each chunk and 1032, the
  // most deflate can expand a byte to. A zTXt of 10 bytes gives 10320 in the cache, 10320 for the
  // inflating buffer and 256, together 20896. With compressed chunks of 10 and 20 bytes, only the
  // larger is counted again for the buffer.
  const struct {
    const char* name;
    Bytes file;
    std::int64_t bytes;
  } cases[] = {
      {"critical chunks only", pngFile({ihdr, idat, iend}), 0},
      {"a text chunk", pngFile({ihdr, chunk("tEXt", 100), idat, iend}), 100 + 256},
      {"an unknown ancillary chunk after the data",
       pngFile({ihdr, idat, chunk("zzZz", 7), iend}), 7 + 256},
      {"a compressed text chunk", pngFile({ihdr, chunk("zTXt", 10), idat, iend}),
       2 * 10 * 1032 + 256},
      {"the largest of two compressed chunks inflated once more",
       pngFile({ihdr, chunk("iCCP", 10), chunk("iTXt", 20), idat, iend}),
       (10 + 20) * 1032 + 2 * 256 + 20 * 1032},
      {"a suggested palette", pngFile({ihdr, chunk("sPLT", 20), idat, iend}), 2 * 20 + 256},
      {"nothing after IEND", pngFile({ihdr, idat, iend, chunk("tEXt", 100)}), 0},
      {"a chunk cut short counts whole and ends the walk",
       cut(pngFile({ihdr, idat, chunk("tEXt", 1000)}), 995), 1000 + 256},
      {"a chunk without its CRC", cut(pngFile({ihdr, chunk("tEXt", 30)}), 4), 30 + 256},
      {"a header cut short is not read", cut(pngFile({ihdr, idat, chunk("tEXt", 1000)}), 1005),
       0},
      {"the cache is capped, the inflating buffer beside it",
       pngFile({ihdr, chunk("zTXt", 100000), chunk("tEXt", 100), idat, iend}), 2 * kCap},
      {"the signature alone", pngFile({}), 0},
  };
  for (const auto& c : cases) {
    // EXPECT lets the remaining cases run after a mismatch, and the name tells which one failed.
    EXPECT_EQ(pngChunkCacheBytes(c.file), c.bytes) << c.name;
  }
}

}  // namespace
}  // namespace jumpbot
