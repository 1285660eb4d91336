// The escaping of names on the review's standard output.

#include "escape.h"

#include <gtest/gtest.h>

#include <string>

namespace jumpbot::review {
namespace {

TEST(EscapeTest, BreakersControlBytesAndBrokenUtf8AreEscapedValidUtf8Stays) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      {"debugger/1799014385.png", "debugger/1799014385.png"},
      {"a\tb\nc", "a\\tb\\nc"},
      {"C:\\jump\\x.png", "C:\\\\jump\\\\x.png"},
      {std::string("nul\0cr\r\x1f\x7f", 9), "nul\\x00cr\\x0d\\x1f\\x7f"},
      {"工作 截图.png", "工作 截图.png"},
      {"\xc2\xa0 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf", "\xc2\xa0 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
      {"bad\xff.png", "bad\\xff.png"},
      {"\x80lone", "\\x80lone"},                                // a stray continuation byte
      {"cut\xe5\xb7", "cut\\xe5\\xb7"},                          // a sequence cut short
      {"cut\xe5\xb7x", "cut\\xe5\\xb7x"},
      {"\xc0\xaf \xe0\x80\xaf", "\\xc0\\xaf \\xe0\\x80\\xaf"},  // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                      // a surrogate
      {"\xf4\x90\x80\x80 \xf5", "\\xf4\\x90\\x80\\x80 \\xf5"},  // beyond U+10FFFF
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escapedText(c.text), c.escaped) << c.escaped;
}

}  // namespace
}  // namespace jumpbot::review
