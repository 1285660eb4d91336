// jumpbot-review's names on Windows, where a name holds no tab, line feed
// or control byte but a path holds backslashes.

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

}  // namespace
}  // namespace jumpbot::review
