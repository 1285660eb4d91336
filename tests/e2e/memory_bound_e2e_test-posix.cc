// The built program's memory on screenshots that are small files but huge
// images.

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "screenshot/memory_bound.h"
#include "locate/texts.h"
#include "png/texts.h"
#include "testing/adb.h"
#include "testing/files.h"
#include "testing/installation.h"
#include "testing/log.h"
#include "testing/png.h"

namespace jumpbot {
namespace {

using test::logMessages;

// A PNG of `width` x `height` pixels whose samples are all 0 (for a
// palette: the one entry, black), compressed row by row so that a tall
// image costs little memory here.
std::vector<std::uint8_t> zeroPng(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                                  std::uint8_t colorType) {
  const std::size_t rowBytes =
      (std::size_t{width} * test::pngChannels(colorType) * bitDepth + 7) / 8 + 1;
  const std::vector<std::uint8_t> row(rowBytes, 0);
  std::vector<std::uint8_t> compressed(1 << 16);
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  std::size_t done = 0;
  for (std::uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    z.next_in = const_cast<Bytef*>(row.data());
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      if (compressed.size() - done < (1 << 15)) compressed.resize(compressed.size() * 2);
      z.next_out = compressed.data() + done;
      z.avail_out = static_cast<uInt>(compressed.size() - done);
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      done = compressed.size() - z.avail_out;
    } while (z.avail_in > 0 || (last && z.avail_out == 0));
  }
  deflateEnd(&z);
  compressed.resize(done);
  std::vector<std::vector<std::uint8_t>> chunks = {
      test::pngChunk("IHDR", test::pngHeaderData(width, height, bitDepth, colorType, false))};
  if (colorType == 3) chunks.push_back(test::pngChunk("PLTE", {0, 0, 0}));
  chunks.push_back(test::pngChunk("IDAT", compressed));
  chunks.push_back(test::pngChunk("IEND", {}));
  return test::pngFile(chunks);
}

TEST(AnalysisMemoryTest, TinyFilesOfHugeImagesAreRefusedOrReducedWithinTheBound) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> png;
    std::string message;  // the crash text, or the not-found text
  };
  const Case cases[] = {
      {"1 x 64 paletted", zeroPng(1, 64, 8, 3), std::string(kTooNarrowText)},
      {"721 x 46537 16-bit RGBA", zeroPng(721, 46537, 16, 6), std::string(kImageTooLargeText)},
      // Close to the bound and taken: 110 MB decoded, 300 MB between the
      // passes of the reduction and 50 MB of result.
      {"1080 x 26000 RGB", zeroPng(1080, 26000, 8, 2), std::string(kNoJumpCubeText)},
  };
  for (const Case& c : cases) {
    test::Installation app(JUMPBOT_EXE);
    app.writeStandInAdb(test::kSteeredAdbBody);
    test::writeFile(app.path("shot.png"), std::string(c.png.begin(), c.png.end()));
    test::ChildOptions options;
    options.env["ADB_SCREENSHOT"] = app.path("shot.png");
    options.input = "2.04\n\n";
    const test::ChildResult result = app.run(options);
    EXPECT_EQ(result.exitStatus, 0) << c.name << result.standardError;
    const std::vector<std::string> messages = logMessages(test::readFile(app.logFile()));
    ASSERT_EQ(messages.size(), 2u) << c.name;
    EXPECT_EQ(messages[1].substr(0, c.message.size()), c.message) << c.name;
    if (!test::kMemoryInstrumented) {
      EXPECT_LT(result.peakResidentBytes, kMaxAnalysisBytes) << c.name << ", " << c.png.size() << " bytes";
    }
  }
}

}  // namespace
}  // namespace jumpbot
