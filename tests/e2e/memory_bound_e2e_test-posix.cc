// The built program's memory on screenshots that are small files but huge
// images, and small images in files as long as the bound lets them be.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "screenshot/memory_bound.h"
#include "locate/texts.h"
#include "png/texts.h"
#include "testing/adb.h"
#include "testing/files.h"
#include "testing/installation.h"
#include "testing/log.h"
#include "testing/long_screenshots.h"
#include "testing/png.h"

namespace jumpbot {
namespace {

using test::logMessages;

// What one run of the installed program did on the screenshot at
// shot.png, which its stand-in adb gives it: the run, and its log's
// messages.
struct Played {
  test::ChildResult result;
  std::vector<std::string> messages;
};

Played playShot(test::Installation& app) {
  test::ChildOptions options;
  options.env["ADB_SCREENSHOT"] = app.path("shot.png");
  options.input = "2.04\n\n";
  Played played;
  played.result = app.run(options);
  played.messages = logMessages(test::readFile(app.logFile()));
  return played;
}

// A stand-in adb that gives the program $ADB_SCREENSHOT on its first copy
// and $ADB_NEXT_SCREENSHOT on every later one.
const char* const kTwoShotsAdbBody = R"sh(case "$1 $2" in
  "pull /sdcard/jump.png")
    if [ -e "$DIR/pulled" ]; then cp "$ADB_NEXT_SCREENSHOT" ./jump.png
    else : > "$DIR/pulled"; cp "$ADB_SCREENSHOT" ./jump.png; fi ;;
esac
exit 0)sh";

// A phone's frame of 1080 x 2340 in which the program finds the piece and
// the landing point, so that it presses and goes on to the next cycle: a
// background brightening downwards, a dark piece and a platform.
std::vector<std::uint8_t> phoneFrame() {
  test::PngPicture p;
  p.width = 1080;
  p.height = 2340;
  p.colorType = 2;
  p.samples.reserve(std::size_t{p.width} * p.height * 3);
  const auto inside = [](std::uint32_t x, std::uint32_t y, std::uint32_t x0, std::uint32_t y0,
                         std::uint32_t x1, std::uint32_t y1) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
  };
  for (std::uint32_t y = 0; y < p.height; ++y) {
    for (std::uint32_t x = 0; x < p.width; ++x) {
      std::array<std::uint16_t, 3> rgb = {static_cast<std::uint16_t>(200 + y * 40 / p.height),
                                          static_cast<std::uint16_t>(210 + y * 30 / p.height),
                                          230};
      if (inside(x, y, 300, 1400, 390, 1490)) rgb = {54, 52, 92};
      if (inside(x, y, 700, 1100, 900, 1200)) rgb = {200, 100, 50};
      p.samples.insert(p.samples.end(), rgb.begin(), rgb.end());
    }
  }
  return test::makePng(p);
}

// Writes `png` to `path` and then `padding` zero bytes, piece by piece: a
// child started while this process holds the whole file would count it as
// its own resident memory.
void writePadded(const std::string& path, const std::vector<std::uint8_t>& png,
                 std::size_t padding) {
  std::ofstream shot(path, std::ios::binary | std::ios::trunc);
  shot.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  const std::vector<char> zeros(1 << 20, 0);
  for (std::size_t left = padding; left > 0;) {
    const std::size_t n = std::min(left, zeros.size());
    shot.write(zeros.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  ASSERT_TRUE(shot.good()) << path;
}

TEST(AnalysisMemoryTest, TinyFilesOfHugeImagesAreRefusedOrReducedWithinTheBound) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> png;
    std::string message;  // the crash text, or the not-found text
  };
  const Case cases[] = {
      {"1 x 64 paletted", test::zeroPng(1, 64, 8, 3), std::string(kTooNarrowText)},
      {"721 x 46537 16-bit RGBA", test::zeroPng(721, 46537, 16, 6), std::string(kImageTooLargeText)},
      // Close to the bound and taken: 110 MB decoded, 300 MB between the
      // passes of the reduction and 50 MB of result.
      {"1080 x 26000 RGB", test::zeroPng(1080, 26000, 8, 2), std::string(kNoJumpCubeText)},
  };
  for (const Case& c : cases) {
    test::Installation app(JUMPBOT_EXE);
    app.writeStandInAdb(test::kSteeredAdbBody);
    test::writeFile(app.path("shot.png"), std::string(c.png.begin(), c.png.end()));
    const Played played = playShot(app);
    EXPECT_EQ(played.result.exitStatus, 0) << c.name << played.result.standardError;
    ASSERT_EQ(played.messages.size(), 2u) << c.name;
    EXPECT_EQ(played.messages[1].substr(0, c.message.size()), c.message) << c.name;
    if (!test::kMemoryInstrumented) {
      EXPECT_LT(played.result.peakResidentBytes, kMaxAnalysisBytes)
          << c.name << ", " << c.png.size() << " bytes";
    }
  }
}

// Small images in files as long as the bound lets them be, read whole and
// decoded with the chunks they hold: the program stays within the limit.
TEST(AnalysisMemoryTest, LongFilesAtTheLargestAcceptedPaddingStayWithinTheLimit) {
  if (test::kMemoryInstrumented) GTEST_SKIP() << "resident memory says little under the sanitizer";
  for (const test::LongScreenshot& c : test::longScreenshots()) {
    test::Installation app(JUMPBOT_EXE);
    app.writeStandInAdb(test::kSteeredAdbBody);
    writePadded(app.path("shot.png"), c.png, test::largestAcceptedPadding(c.png));
    const Played played = playShot(app);
    EXPECT_EQ(played.result.exitStatus, 0) << c.name << played.result.standardError;
    ASSERT_EQ(played.messages.size(), 2u) << c.name;
    EXPECT_EQ(played.messages[1], kNoJumpCubeText) << c.name;
    EXPECT_LE(played.result.peakResidentBytes, kMaxAnalysisBytes) << c.name;
    std::printf("%s: resident peak %.2f MiB\n", c.name.c_str(),
                static_cast<double>(played.result.peakResidentBytes) / (1 << 20));
  }
}

// The same files after a phone's frame, whose cycle keeps its buffers for
// the next: the second cycle still stays within the limit.
TEST(AnalysisMemoryTest, LongFilesAfterAPhoneFrameStayWithinTheLimit) {
  if (test::kMemoryInstrumented) GTEST_SKIP() << "resident memory says little under the sanitizer";
  const std::vector<std::uint8_t> frame = phoneFrame();
  for (const test::LongScreenshot& c : test::longScreenshots()) {
    test::Installation app(JUMPBOT_EXE);
    app.writeStandInAdb(kTwoShotsAdbBody);
    writePadded(app.path("frame.png"), frame, 0);
    writePadded(app.path("shot.png"), c.png, test::largestAcceptedPadding(c.png));
    test::ChildOptions options;
    options.env["ADB_SCREENSHOT"] = app.path("frame.png");
    options.env["ADB_NEXT_SCREENSHOT"] = app.path("shot.png");
    options.input = "2.04\n\n";
    const test::ChildResult result = app.run(options);
    const std::vector<std::string> messages = logMessages(test::readFile(app.logFile()));
    EXPECT_EQ(result.exitStatus, 0) << c.name << result.standardError;
    // The coefficient, the frame's press, the long file's not-found text.
    ASSERT_EQ(messages.size(), 3u) << c.name;
    EXPECT_EQ(messages[2], kNoJumpCubeText) << c.name;
    EXPECT_LE(result.peakResidentBytes, kMaxAnalysisBytes) << c.name;
    std::printf("%s after a phone frame: resident peak %.2f MiB\n", c.name.c_str(),
                static_cast<double>(result.peakResidentBytes) / (1 << 20));
  }
}

}  // namespace
}  // namespace jumpbot
