// Tests of the log: its line format read back, local time, whole lines in the file, verbs.
#include "base/log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/format.h"
#include "platform/clock.h"
#include "testing/environment.h"
#include "testing/files.h"
#include "testing/log.h"

namespace jumpbot {
namespace {

// Checks exact text at each step: a fixed time and a message become one line, that line is split
// back, and lines logged to a temporary file are read again. The formatting tests pass their own
// time, so they can compare whole lines. The file tests log with a time they do not choose, so
// they look at headers only through the test helpers. The log file is process-wide state, so each
// test that sets one ends by passing a closed File, which keeps later lines out of it.
TEST(LogLineTest, HeaderAndLineEnds) {
  // One-digit month, day, hour, minute and second make the zero padding visible: 3 must come out
  // as 03.
  const platform::LocalTime t{2018, 3, 5, 9, 7, 3};
  struct Case {
    std::string message;
    std::string line;
  };
  // An empty message still leaves the header's trailing space, and line feeds inside a message get
  // no header after them.
  const Case cases[] = {
      {"hello", "2018/03/05 09:07:03 hello\n"},
      {"ends with newline\n", "2018/03/05 09:07:03 ends with newline\n"},
      {"", "2018/03/05 09:07:03 \n"},
      {"one\ntwo\nthree", "2018/03/05 09:07:03 one\ntwo\nthree\n"},
      {"当前跳跃系数为 2.040000", "2018/03/05 09:07:03 当前跳跃系数为 2.040000\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatLogLine(t, c.message), c.line) << c.message;
  }
  EXPECT_EQ(formatLogLine({2026, 12, 31, 23, 59, 59}, "x"), "2026/12/31 23:59:59 x\n");
}

TEST(LogLineTest, SplitReadsBackWhatFormatWrites) {
  const std::string line = formatLogLine({2026, 12, 20, 21, 40, 5}, "from:[1 2] to:[3 4] press:5ms");
  // splitLogLine takes a line without its line feed, so the last byte is dropped. The result holds
  // views, so the text is kept in a named string that outlives them.
  const std::optional<LogLine> read =
      splitLogLine(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->time, "2026/12/20 21:40:05");
  EXPECT_EQ(read->message, "from:[1 2] to:[3 4] press:5ms");
  // The space belongs to the header: with it the message is empty, while the same 19 characters
  // without it are refused below.
  EXPECT_EQ(splitLogLine("2026/12/20 21:40:05 ")->message, "");
  // A trace's further lines, and headers that are not whole.
  for (const char* other : {"    at jumpbot::debugger (rotation.cc:12)", "", "2026/12/20 21:40:05",
                            "2026-12-20 21:40:05 x", "2026/12/2x 21:40:05 x"}) {
    EXPECT_FALSE(splitLogLine(other).has_value()) << other;
  }
}

TEST(LogLineTest, LocalTimeFollowsTimeZone) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows takes the time zone from the system's settings, not from TZ";
#endif
  // 2018-03-05 09:07:03 UTC
  const std::int64_t t = 1520240823;
  {
    test::ScopedEnv tz("TZ", "UTC0");
    const platform::LocalTime local = platform::localTimeOf(t);
    EXPECT_EQ(formatLogLine(local, "m"), "2018/03/05 09:07:03 m\n");
  }
  {
    // POSIX TZ offsets count westward, so -8 means ahead of UTC: 09:07 becomes 17:07.
    test::ScopedEnv tz("TZ", "CST-8");  // UTC+8, no daylight saving
    EXPECT_EQ(formatLogLine(platform::localTimeOf(t), "m"), "2018/03/05 17:07:03 m\n");
  }
  {
    test::ScopedEnv tz("TZ", "XYZ+10");  // UTC-10 crosses back a day
    EXPECT_EQ(formatLogLine(platform::localTimeOf(t), "m"), "2018/03/04 23:07:03 m\n");
  }
}

TEST(LogTest, LinesReachTheFileWholeAndUnbuffered) {
  test::TempDir dir;
  const std::string path = dir.file("debug.log");
  test::writeFile(path, "earlier line\n");
  platform::Status status;
  setLogFile(platform::File::openForAppend(path, &status));
  ASSERT_TRUE(status.ok()) << status.error();
  logPrint("first");
  logPrintf("from:%v to:%v press:%vms", {Point{200, 900}, Point{500, 500}, std::int64_t{1020}});
  logPrint("a\nb\n");
  // Nothing is buffered: the file holds every line before the logger lets go of it.
  const std::string content = test::readFile(path);
  setLogFile(platform::File());

  // Every line ends with its line feed; the first is the file's own, then
  // three headed lines, the last message's second line without a header.
  ASSERT_TRUE(content.ends_with('\n')) << content;
  const std::vector<std::string> lines = test::linesOf(content);
  // One earlier line, one each for the first two messages and two for "a\nb\n" make 5. This must
  // be an ASSERT, because the checks below index up to lines[4].
  ASSERT_EQ(lines.size(), 5u) << content;
  EXPECT_EQ(lines[0], "earlier line");
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(test::startsWithHeader(lines[i])) << lines[i];
  EXPECT_FALSE(test::startsWithHeader(lines[4])) << lines[4];
  // The headerless "b" is joined to the message before it, and "earlier line", which no header
  // precedes, is left out.
  EXPECT_EQ(test::logMessages(content),
            (std::vector<std::string>{"first", "from:[200 900] to:[500 500] press:1020ms", "a\nb"}));
}

TEST(LogFileTest, AFileLeftWithoutItsLastLineFeedGetsOneBeforeTheFirstLine) {
  test::TempDir dir;
  const std::string path = dir.file("debug.log");
  struct Case {
    std::string before;
    std::string after;  // headers shown as "H "
  };
  // An empty file has no last line feed either, yet gets none added: there is no partial line to
  // end.
  const Case cases[] = {
      {"", "H line\n"},
      {"whole\n", "whole\nH line\n"},
      {"2026/12/20 07:27", "2026/12/20 07:27\nH line\n"},
  };
  for (const Case& c : cases) {
    // The contents must be in place before setLogFile, since the file's ending then decides
    // whether a line feed comes first.
    test::writeFile(path, c.before);
    platform::Status status;
    setLogFile(platform::File::openForAppend(path, &status));
    logPrint("line");
    setLogFile(platform::File());
    EXPECT_EQ(test::withPlainHeaders(test::readFile(path)), c.after) << c.before;
  }
}

TEST(FormatTest, Verbs) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string got;
    std::string want;
  };
  // Large values print in full without an exponent, 2.0000005 rounds up in the sixth decimal, and
  // a verb without an argument leaves a marker in the text.
  const Case cases[] = {
      {formatString("当前跳跃系数为 %f", {2.04}), "当前跳跃系数为 2.040000"},
      {formatString("%f", {0.0}), "0.000000"},
      {formatString("%f", {-3.0}), "-3.000000"},
      {formatString("%f", {1e20}), "100000000000000000000.000000"},
      {formatString("%f", {0.0000005}), "0.000000"},  // exactly below one half of the last digit
      {formatString("%f", {2.0000005}), "2.000001"},
      {formatString("%f", {inf}), "+Inf"},
      {formatString("%f", {-inf}), "-Inf"},
      {formatString("%f", {std::nan("")}), "NaN"},
      {formatString("%v", {Point{200, 900}}), "[200 900]"},
      {formatString("%v", {Point{-1, 0}}), "[-1 0]"},
      {formatString("%v", {std::int64_t{INT64_MIN}}), "-9223372036854775808"},
      {formatString("%vms", {std::int64_t{0}}), "0ms"},
      {formatString("%s: %s", {"text", "trace\n"}), "text: trace\n"},
      {formatString("100%% %v", {}), "100% %!v(MISSING)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace jumpbot
