// The fast reader's files that are not of the plain form: the reduction
// falls back to libspng and gives its pixels or its error.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/fault.h"
#include "png/decode.h"
#include "resample/resample.h"
#include "screenshot/prepare.h"
#include "testing/png.h"

namespace jumpbot {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::noisyTruecolour;
using test::plainPngFile;
using test::PngPicture;

// What decodeReducedScreenshot makes of `png` on `pool`: its pixels, or its
// fault's text.
std::string reductionOf(const Bytes& png, bool sequential,
                        ThreadPool& pool = ThreadPool::shared()) {
  try {
    const Image image =
        sequential ? reduceScreenshot(decodePng(png)) : decodeReducedScreenshot(png, {}, pool);
    return std::string(image.bytes.begin(), image.bytes.end());
  } catch (const Fault& fault) {
    return "fault: " + fault.message();
  }
}

TEST(ReductionFallbackTest, LeavesEveryOtherFileToLibspngWithItsPixelsOrItsText) {
  const PngPicture p = noisyTruecolour(1000, 150, 4, 5);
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
                   plainPngFile(p, z, 4096, false, {test::pngChunk("tEXt", text), iend}), true});
  Bytes trailing = z;
  trailing.insert(trailing.end(), {1, 2, 3});
  cases.push_back({"bytes after the zlib stream", plainPngFile(p, trailing), true});
  Bytes longer = scanlines;
  longer.insert(longer.end(), scanlines.begin(), scanlines.begin() + 4001);
  cases.push_back(
      {"a stream longer than the image", plainPngFile(p, test::zlibCompressed(longer)), true});
  // The Adler-32 alone in the last chunk, wrong: libspng has the rows before
  // it reads that chunk.
  Bytes adler = z;
  adler.back() ^= 1;
  cases.push_back({"a wrong Adler-32 in a chunk of its own",
                   plainPngFile(p, adler, adler.size() - 4, false), true});

  Bytes badFilter = scanlines;
  badFilter[10 * (1 + 4000)] = 5;
  cases.push_back({"filter 5 on row 10", plainPngFile(p, test::zlibCompressed(badFilter)), false});
  Bytes wrongAdler = z;
  wrongAdler.back() ^= 1;
  cases.push_back({"a wrong Adler-32", plainPngFile(p, wrongAdler), false});
  Bytes shorter = scanlines;
  shorter.resize(shorter.size() - 100);
  cases.push_back(
      {"a stream shorter than the image", plainPngFile(p, test::zlibCompressed(shorter)), false});
  cases.push_back({"no IEND", plainPngFile(p, z, 4096, false, {}), false});
  Bytes badIend = plainPngFile(p, z);
  badIend[badIend.size() - 1] ^= 1;
  cases.push_back({"IEND's CRC wrong", badIend, false});
  Bytes badCrc = plainPngFile(p, z, 4096, false);
  badCrc[8 + 25 + 4096 + 12 + 8 + 4096] ^= 1;  // the second IDAT chunk's CRC
  cases.push_back({"the second IDAT chunk's CRC wrong", badCrc, false});
  const Bytes half(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(z.size() / 2));
  const Bytes rest(z.begin() + static_cast<std::ptrdiff_t>(z.size() / 2), z.end());
  cases.push_back({"image data split by a tEXt chunk",
                   test::pngFile({test::pngChunk("IHDR", test::pngHeaderData(p.width, p.height, 8,
                                                                          p.colorType, false)),
                                  test::pngChunk("IDAT", half),
                                  test::pngChunk("tEXt", text), test::pngChunk("IDAT", rest),
                                  iend}),
                   false});

  // Without workers the fast reader inflates on the caller, and finds the
  // same files not plain.
  ThreadPool none(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = reductionOf(c.png, true);
    EXPECT_EQ(expected.rfind("fault: ", 0) != 0, c.decodes) << expected.substr(0, 80);
    EXPECT_TRUE(reductionOf(c.png, false) == expected);
    EXPECT_TRUE(reductionOf(c.png, false, none) == expected);
  }
}

}  // namespace
}  // namespace jumpbot
