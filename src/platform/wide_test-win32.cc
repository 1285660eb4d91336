// Tests of the UTF-8 and UTF-16 conversions and of long system paths.
#include "platform/wide-win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "testing/files.h"

namespace jumpbot::platform {
namespace {

TEST(WideTest, ValidTextRoundTrips) {
  const struct {
    std::string utf8;
    std::wstring utf16;
  } cases[] = {
      {"", L""},
      {"adb shell screencap -p /sdcard/jump.png", L"adb shell screencap -p /sdcard/jump.png"},
      {std::string("nul\0inside", 10), std::wstring(L"nul\0inside", 10)},
      {"当前跳跃系数为 2.040000", L"\u5F53\u524D\u8DF3\u8DC3\u7CFB\u6570\u4E3A 2.040000"},
      {"\xE3\x80\x80", L"\u3000"},                   // ideographic space
      {"\xC2\xA0\xDF\xBF", L"\u00A0\u07FF"},         // two-byte sequences
      {"\xEF\xBF\xBF", L"\uFFFF"},                   // the last of the basic plane
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},         // U+1F600: a surrogate pair
      {"\xF4\x8F\xBF\xBF", L"\xDBFF\xDFFF"},         // U+10FFFF, the last code point
      {"a\xF0\x90\x80\x80z", L"a\xD800\xDC00z"},     // U+10000, the first beyond
  };
  for (const auto& c : cases) {
    EXPECT_EQ(widen(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(narrow(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(WideTest, InvalidSequencesBecomeReplacementCharacters) {
  // How many replacement characters a longer ill-formed sequence gives
  // differs between systems; none of its bytes survives, nor is the text
  // around it lost.
  const struct {
    std::string bad;
    bool oneByte;
  } cases[] = {
      {"\xFF", true},                // never a UTF-8 byte
      {"\x80", true},                // a continuation without a lead
      {"\xC0\xAF", false},           // an overlong "/"
      {"\xED\xA0\x80", false},       // an encoded surrogate
      {"\xF4\x90\x80\x80", false},   // beyond U+10FFFF
      {"\xE3\x80", false},           // cut short
      {"\xF0\x9F\x98", false},       // cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bad));
    const std::wstring wide = widen("2.04" + c.bad + "x");
    ASSERT_GE(wide.size(), 6u) << ::testing::PrintToString(wide);
    EXPECT_TRUE(wide.starts_with(L"2.04")) << ::testing::PrintToString(wide);
    EXPECT_TRUE(wide.ends_with(L"x")) << ::testing::PrintToString(wide);
    const std::wstring middle = wide.substr(4, wide.size() - 5);
    EXPECT_EQ(middle.find_first_not_of(L'\uFFFD'), std::wstring::npos)
        << ::testing::PrintToString(wide);
    if (c.oneByte) {
      EXPECT_EQ(middle, L"\uFFFD");
    }
    EXPECT_LE(middle.size(), c.bad.size());
  }
}

TEST(WideTest, UnpairedSurrogatesBecomeReplacementCharacters) {
  const struct {
    std::wstring utf16;
    std::string utf8;
  } cases[] = {
      {L"a\xD800" "b", "a\xEF\xBF\xBD" "b"},   // a high surrogate alone
      {L"a\xDC00" "b", "a\xEF\xBF\xBD" "b"},   // a low surrogate alone
      {L"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // a pair in the wrong order
      {L"x\xD83D", "x\xEF\xBF\xBD"},           // cut at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(narrow(c.utf16), c.utf8) << ::testing::PrintToString(c.utf8);
  }
}

TEST(SystemPathTest, ShortPathsPassUnchangedAndLongOnesWork) {
  EXPECT_EQ(systemPath("jump.png"), L"jump.png");
  EXPECT_EQ(systemPath("debugger/1700000000.png"), L"debugger/1700000000.png");
  EXPECT_EQ(systemPath("C:\\跳跃\\jump.png"), L"C:\\\u8DF3\u8DC3\\jump.png");

  // A directory far deeper than the classic limit of 260 characters, made,
  // written to, listed and removed through the layer's calls, forward
  // slashes and all.
  test::TempDir dir;
  std::string deep = dir.path();
  for (int i = 0; i < 12; ++i) deep += "/directory-of-thirty-characters";
  ASSERT_GT(deep.size(), 300u);
  const std::wstring wide = systemPath(deep + "/../jump.png");
  EXPECT_TRUE(wide.starts_with(L"\\\\?\\")) << narrow(wide);
  EXPECT_EQ(wide.find(L'/'), std::wstring::npos) << narrow(wide);
  EXPECT_EQ(wide.find(L"\\..\\"), std::wstring::npos) << narrow(wide);

  ASSERT_TRUE(createDirectories(deep).ok());
  Status status;
  File file = File::createTruncated(deep + "/jump.png", &status);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_TRUE(file.writeOnce("PNG"));
  EXPECT_TRUE(file.close().ok());
  EXPECT_TRUE(fileStatus(deep + "/jump.png").ok());
  std::vector<std::string> names;
  ASSERT_TRUE(listDirectory(deep, &names).ok());
  EXPECT_EQ(names, std::vector<std::string>{"jump.png"});
  EXPECT_TRUE(renameReplacing(deep + "/jump.png", deep + "/1700000000.png").ok());
  EXPECT_TRUE(removeEntry(deep + "/1700000000.png").ok());
  EXPECT_TRUE(fileStatus(deep + "/1700000000.png").absent());
  // The temporary directory's own clean-up does not reach that deep.
  for (std::string at = deep; at.size() > dir.path().size(); at = at.substr(0, at.rfind('/'))) {
    EXPECT_TRUE(removeEntry(at).ok()) << at;
  }
}

}  // namespace
}  // namespace jumpbot::platform
