// The built program's memory on screenshots that are small files but huge
// images, and small images in files as long as the bound lets them be.

#include <gtest/gtest.h>

#include <algorithm>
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
    {
      // Written piece by piece: a child started while this process holds
      // the whole file would count it as its own resident memory.
      std::ofstream shot(app.path("shot.png"), std::ios::binary | std::ios::trunc);
      shot.write(reinterpret_cast<const char*>(c.png.data()),
                 static_cast<std::streamsize>(c.png.size()));
      const std::vector<char> zeros(1 << 20, 0);
      for (std::size_t left = test::largestAcceptedPadding(c.png); left > 0;) {
        const std::size_t n = std::min(left, zeros.size());
        shot.write(zeros.data(), static_cast<std::streamsize>(n));
        left -= n;
      }
      ASSERT_TRUE(shot.good()) << c.name;
    }
    const Played played = playShot(app);
    EXPECT_EQ(played.result.exitStatus, 0) << c.name << played.result.standardError;
    ASSERT_EQ(played.messages.size(), 2u) << c.name;
    EXPECT_EQ(played.messages[1], kNoJumpCubeText) << c.name;
    EXPECT_LE(played.result.peakResidentBytes, kMaxAnalysisBytes) << c.name;
    std::printf("%s: resident peak %.2f MiB\n", c.name.c_str(),
                static_cast<double>(played.result.peakResidentBytes) / (1 << 20));
  }
}

}  // namespace
}  // namespace jumpbot
