// Tests of the console through its probe program: bytes pass through, empty input ends.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/child.h"

namespace jumpbot::platform {
namespace {

// UTF-8 text, a Windows line end, a byte that is no UTF-8 and a NUL pass
// through reading and writing as they are, on a console redirected to pipes.
TEST(ConsoleTest, BytesPassThroughUnchangedToTheEndOfInput) {
  const std::string input = std::string("2.04\xE3\x80\x80\xE4\xB8\xAD\r\n\xFF") + '\0' + "end";
  test::ChildOptions options;
  options.input = input;
  const test::ChildResult result = test::runChild(CONSOLE_PROBE, {}, options);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, input);
  EXPECT_EQ(result.standardError, "end of input");
}

TEST(ConsoleTest, EmptyInputEndsAtOnce) {
  const test::ChildResult result = test::runChild(CONSOLE_PROBE, {});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.standardError, "end of input");
}

}  // namespace
}  // namespace jumpbot::platform
