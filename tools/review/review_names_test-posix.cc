// jumpbot-review with what only POSIX systems make: names that hold tabs,
// line feeds and bytes that are not UTF-8, and named pipes where a sheet
// would go.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "review.h"
#include "review_testing.h"
#include "testing/files.h"

namespace jumpbot::review {
namespace {

using jumpbot::test::TempDir;

// reviewLines and sheetLines cut the output at line feeds and at the first tab, so a raw tab or
// line feed in a name would move a field or add a line, and the comparisons by index below would
// fail.
TEST(ReviewNamesTest, EveryNameOnTheOutputTakesOneFieldOfOneLine) {
  TempDir dir;
  jumpbot::test::makeDirectory(dir.file("d\tir"));
  // In name order, as the folder is read.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"a\tb.png", "a\\tb.png"},
      {"b\nc.png", "b\\nc.png"},
      {"c\\d.png", "c\\\\d.png"},
      {"d\x01\x7f.png", "d\\x01\\x7f.png"},
      {"e\xff\xfe.png", "e\\xff\\xfe.png"},
      {"f 截图.png", "f 截图.png"},
  };
  for (const auto& [name, escaped] : names) {
    jumpbot::test::writeFile(dir.file("d\tir/" + name), test::foundScreenshot());
  }
  const jumpbot::test::ChildResult result =
      test::runReview({"--out", "out\n.png", "d\tir"}, dir.path());
  EXPECT_EQ(result.exitStatus, kEveryScreenshotRead) << result.standardError;
  // The folder's own tab is escaped as well: the first field reads d\\tir/ followed by the escaped
  // file name, and the first real tab on the line is the one before the message.
  const auto lines = test::reviewLines(result.standardOutput);
  ASSERT_EQ(lines.size(), names.size()) << result.standardOutput;
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(lines[i].first, "d\\tir/" + names[i].second);
    EXPECT_TRUE(lines[i].second.starts_with("from:[")) << lines[i].second;
  }
  EXPECT_EQ(test::sheetLines(result.standardOutput),
            std::vector<std::string>{"sheet: out\\n.png (frames 1-6)"});
  // Escaping is for the output alone; on disk the sheet keeps the real line feed in its name.
  EXPECT_TRUE(test::readSheet(dir.file("out\n.png")).has_value());
}

TEST(ReviewNamesTest, ANamedPipeWhereASheetGoesIsLeftAsItIs) {
  // The second name is the temporary beside the sheet. A pipe in either place must stop the run,
  // and the error must name the one that is in the way.
  for (const std::string fifo : {"review.png", "review.png.tmp"}) {
    TempDir dir;
    jumpbot::test::writeFile(dir.file("shot.png"), test::foundScreenshot());
    jumpbot::test::makeFifo(dir.file(fifo));
    const jumpbot::test::ChildResult result = test::runReview({"shot.png"}, dir.path());
    EXPECT_EQ(result.exitStatus, kSomethingFailed) << fifo;
    EXPECT_NE(result.standardError.find(fifo + ": not a regular file"), std::string::npos)
        << result.standardError;
    EXPECT_TRUE(test::sheetLines(result.standardOutput).empty()) << result.standardOutput;
    platform::FileIdentity node;
    ASSERT_TRUE(platform::fileIdentity(dir.file(fifo), &node).ok()) << fifo;
    EXPECT_FALSE(node.regular) << fifo;
    // With the pipe at the temporary's name, this also shows that no sheet was written straight to
    // review.png.
    EXPECT_FALSE(jumpbot::test::isRegularFile(dir.file("review.png"))) << fifo;
  }
}

}  // namespace
}  // namespace jumpbot::review
