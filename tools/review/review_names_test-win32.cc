// jumpbot-review on Windows: a name holds no tab, line feed or control
// byte, but a path holds backslashes; a device has a name in every folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "review.h"
#include "review_testing.h"
#include "testing/files.h"

namespace jumpbot::review {
namespace {

TEST(ReviewNamesTest, ABackslashOnTheOutputIsDoubled) {
  jumpbot::test::TempDir dir;
  jumpbot::test::makeDirectory(dir.file("截图"));
  jumpbot::test::writeFile(dir.file("截图/第一.png"), test::foundScreenshot());
  const jumpbot::test::ChildResult result =
      test::runReview({"--out", "截图\\sheet.txt", "截图\\第一.png"}, dir.path());
  EXPECT_EQ(result.exitStatus, kEveryScreenshotRead) << result.standardError;
  const auto lines = test::reviewLines(result.standardOutput);
  ASSERT_EQ(lines.size(), 1u) << result.standardOutput;
  EXPECT_EQ(lines[0].first, "截图\\\\第一.png");
  EXPECT_EQ(test::sheetLines(result.standardOutput),
            std::vector<std::string>{"sheet: 截图\\\\sheet.txt (frames 1-1)"});
  // The same file by the other separator is still the same file.
  const jumpbot::test::ChildResult same =
      test::runReview({"--out", "截图/第一.png", "截图\\第一.png"}, dir.path());
  EXPECT_EQ(same.exitStatus, kUsageError) << same.standardError;
  EXPECT_EQ(jumpbot::test::readFile(dir.file("截图/第一.png")), test::foundScreenshot());
}

TEST(ReviewNamesTest, ADeviceAsTheSheetIsRefused) {
  jumpbot::test::TempDir dir;
  jumpbot::test::writeFile(dir.file("shot.png"), test::foundScreenshot());
  for (const char* device : {"NUL", "nul.png"}) {
    const jumpbot::test::ChildResult result =
        test::runReview({"--out", device, "shot.png"}, dir.path());
    EXPECT_EQ(result.exitStatus, kSomethingFailed) << device;
    EXPECT_EQ(result.standardError,
              "jumpbot-review: " + std::string(device) + ": not a regular file\n");
    EXPECT_EQ(result.standardOutput, "") << device;
  }
}

}  // namespace
}  // namespace jumpbot::review
