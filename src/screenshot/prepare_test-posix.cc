// Preparation when writing jump.720.png fails part way: the file size limit
// of the process stops the write in the middle of the image data.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "locate/locate.h"
#include "png/decode.h"
#include "screenshot/prepare.h"
#include "png/texts.h"
#include "base/fault.h"
#include "testing/png.h"
#include "testing/child.h"
#include "testing/environment.h"
#include "testing/files.h"
#include "testing/proc.h"

namespace jumpbot {
namespace {

TEST(PrepareWriteFailureTest, AFailureMidFileIsIgnoredAndTheCycleGoesOn) {
  // Noise that does not compress, and the piece and a platform to find.
  test::PngPicture picture;
  picture.width = 1080;
  picture.height = 900;
  picture.colorType = 2;
  std::uint32_t state = 1;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      state = state * 1103515245u + 12345u;
      std::vector<std::uint16_t> rgb = {200, 200, static_cast<std::uint16_t>(150 + (state >> 28))};
      if (y >= 600 && y < 640 && x >= 300 && x < 380) rgb = {54, 52, 92};
      if (y >= 400 && y < 460 && x >= 600 && x < 800) rgb = {90, 160, 90};
      picture.samples.insert(picture.samples.end(), rgb.begin(), rgb.end());
    }
  }
  const std::vector<std::uint8_t> png = test::makePng(picture);
  test::TempDir dir;
  test::ScopedWorkingDirectory cwd(dir.path());
  test::writeFile(dir.file("jump.png"), std::string(png.begin(), png.end()));
  test::writeFile(dir.file("jump.720.png"), "the previous copy");

  constexpr std::size_t kLimit = 20000;
  test::ScopedFileSizeLimit limit(kLimit);
  PreparedScreenshot prepared = prepareScreenshot();
  EXPECT_FALSE(prepared.finishReducedFile());
  // The write stopped in the middle of the file, and nothing of it reached
  // the cycle: the reduced screenshot is whole and the points are found.
  // The cut copy went with its temporary; the previous copy stays.
  EXPECT_EQ(test::readFile(dir.file("jump.720.png")), "the previous copy");
  EXPECT_FALSE(test::isRegularFile(dir.file("jump.720.png.tmp")));
  EXPECT_EQ(prepared.reduced.height, 600);
  const std::optional<JumpPoints> jump = locateJump(prepared.reduced).points;
  ASSERT_TRUE(jump.has_value());
  EXPECT_EQ(jump->jumpCube, (Point{227, 400}));
}

TEST(PrepareCyclesTest, TwoHundredCyclesLeaveNoThreadOrDescriptorBehind) {
  test::PngPicture picture;
  picture.width = 1080;
  picture.height = 300;
  picture.colorType = 6;
  for (std::uint32_t i = 0; i < picture.width * picture.height; ++i) {
    picture.samples.insert(picture.samples.end(),
                           {static_cast<std::uint16_t>(i % 251), 90, 200, 255});
  }
  const std::vector<std::uint8_t> png = test::makePng(picture);
  test::TempDir dir;
  test::ScopedWorkingDirectory cwd(dir.path());
  test::writeFile(dir.file("jump.png"), std::string(png.begin(), png.end()));

  // The first cycle makes the workers that every later one reuses.
  { PreparedScreenshot first = prepareScreenshot(); }
  const std::optional<std::size_t> threads = test::settledThreads();
  const std::optional<std::size_t> descriptors = test::procEntries("fd");
  // Now and then the screenshot is cut short: the fault passes out of the
  // pipeline with the decoder's text, and the next cycle goes on.
  const std::string whole(png.begin(), png.end());
  for (int cycle = 0; cycle < 200; ++cycle) {
    if (cycle % 50 == 7) {
      test::writeFile(dir.file("jump.png"), whole.substr(0, whole.size() / 2));
      std::string message;
      try {
        prepareScreenshot();
      } catch (const Fault& fault) {
        message = fault.message();
      }
      EXPECT_EQ(message, kUnexpectedEofText);
      test::writeFile(dir.file("jump.png"), whole);
      continue;
    }
    PreparedScreenshot prepared = prepareScreenshot();
    ASSERT_EQ(prepared.reduced.height, 200);
    EXPECT_TRUE(prepared.infile.close().ok());
  }
  EXPECT_EQ(test::settledThreads(), threads);
  EXPECT_EQ(test::procEntries("fd"), descriptors);
  // Each screenshot waited for its jump.720.png as it went: the last one
  // is whole.
  const std::string written = test::readFile(dir.file("jump.720.png"));
  EXPECT_EQ(decodePng(std::vector<std::uint8_t>(written.begin(), written.end())).height, 200);
}

}  // namespace
}  // namespace jumpbot
