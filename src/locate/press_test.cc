// Tests of the press duration and of its log lines: truncation, extremes, what is read back.
#include "locate/press.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/fs.h"
#include "testing/files.h"
#include "testing/log.h"

namespace jumpbot {
namespace {

// Stands for a product that does not fit. It is also the true result of a product of exactly
// -2^63, so the value alone cannot tell the two cases apart.
constexpr std::int64_t kInvalid = std::numeric_limits<std::int64_t>::min();

// The points (200, 900) and (500, 500) are 300 and 400 apart, so their distance is exactly 500 and
// a ratio of 2.04 gives 1020. From (0, 0) to (162, 145) the distance is about 217.414, whose
// product 443.525 shows that the fraction is dropped, not rounded.
TEST(PressMillisecondsTest, DistanceTimesRatioTruncatedTowardZero) {
  struct Case {
    std::string name;
    Point from;
    Point to;
    double ratio;
    std::int64_t expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The rows from {0, 0} to {0, 1} have distance 1, so the product is the ratio itself and a limit
  // can be hit exactly. Neighbouring doubles are 1024 apart just below 2^63 and 2048 apart just
  // beyond -2^63, so the rows at 2^63 - 1024 and -2^63 - 2048 are the closest that doubles allow.
  const std::vector<Case> cases = {
      {"worked example", {200, 900}, {500, 500}, 2.04, 1020},
      {"reversed direction", {500, 500}, {200, 900}, 2.04, 1020},
      {"443.525 truncates to 443", {0, 0}, {162, 145}, 2.04, 443},
      {"negative differences", {162, 145}, {0, 0}, 2.04, 443},
      {"shortest jump: 42.84", {100, 500}, {121, 500}, 2.04, 42},
      {"7.9 truncates to 7", {0, 0}, {0, 1}, 7.9, 7},
      {"-7.9 truncates to -7", {0, 0}, {0, 1}, -7.9, -7},
      {"ratio 0", {200, 900}, {500, 500}, 0, 0},
      {"negative ratio", {200, 900}, {500, 500}, -2.04, -1020},
      {"same point", {300, 300}, {300, 300}, 2.04, 0},
      {"infinite ratio", {200, 900}, {500, 500}, inf, kInvalid},
      {"negative infinite ratio", {200, 900}, {500, 500}, -inf, kInvalid},
      {"not a number", {200, 900}, {500, 500}, std::nan(""), kInvalid},
      {"product beyond the range", {200, 900}, {500, 500}, 1e300, kInvalid},
      {"product exactly 2^63 is out of range", {0, 0}, {0, 1}, 9223372036854775808.0, kInvalid},
      {"largest double below 2^63 fits", {0, 0}, {0, 1}, 9223372036854774784.0,
       9223372036854774784},
      {"product exactly -2^63 is the lowest value itself", {0, 0}, {0, 1},
       -9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
      {"product below -2^63 is out of range", {0, 0}, {0, 1}, -9223372036854777856.0,
       kInvalid},
      {"negative product above -2^63 fits", {0, 0}, {0, 1}, -9223372036854774784.0,
       -9223372036854774784},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pressMilliseconds(c.from, c.to, c.ratio), c.expected) << c.name;
  }
}

// The columns differ by 2^64 - 1, which a signed 64-bit subtraction cannot hold. As a double the
// distance rounds to 2^64, so a ratio of 0.25 gives 2^62, which fits, and a ratio of 1 gives 2^64,
// which does not.
TEST(PressMillisecondsTest, ExtremeCoordinatesDoNotOverflow) {
  const Point left{std::numeric_limits<std::int64_t>::min(), 0};
  const Point right{std::numeric_limits<std::int64_t>::max(), 0};
  EXPECT_EQ(pressMilliseconds(left, right, 0.25), 4611686018427387904);
  EXPECT_EQ(pressMilliseconds(right, left, 1), kInvalid);
}

using test::ScopedLogFile;

TEST(PressDurationTest, LogsBothPointsAndTheTime) {
  struct Case {
    Point from;
    Point to;
    double ratio;
    std::int64_t expected;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{200, 900}, {500, 500}, 2.04, 1020, "from:[200 900] to:[500 500] press:1020ms"},
      {{200, 900}, {500, 500}, 0, 0, "from:[200 900] to:[500 500] press:0ms"},
      {{500, 500}, {200, 900}, -2.04, -1020, "from:[500 500] to:[200 900] press:-1020ms"},
      {{200, 900}, {500, 500}, std::numeric_limits<double>::infinity(), kInvalid,
       "from:[200 900] to:[500 500] press:-9223372036854775808ms"},
  };
  // The date takes 10 characters, the time 8, and each is followed by a space: the 20 characters
  // cut off below.
  const std::regex header(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} $)");
  for (const Case& c : cases) {
    // Made anew for each case, because the last check compares everything after the header and so
    // allows a single line.
    ScopedLogFile log;
    EXPECT_EQ(pressDuration(c.from, c.to, c.ratio), c.expected) << c.message;
    const std::string line = log.content();
    // Stops the test here on a short line, since substr(20) throws when the string has fewer than
    // 20 characters.
    ASSERT_GE(line.size(), 20u) << c.message;
    EXPECT_TRUE(std::regex_match(line.substr(0, 20), header)) << line;
    EXPECT_EQ(line.substr(20), c.message + "\n");
  }
}

// The review program recognises the cycle's lines in a debug.log by these.
TEST(LogLinesTest, PressAndCoefficientLinesAreReadBackOnlyAsWritten) {
  EXPECT_TRUE(isPressLine("from:[200 900] to:[500 500] press:1020ms"));
  // Minus signs are accepted in the coordinates and in the time, down to the lowest 64-bit value,
  // which is what a press that does not fit logs.
  EXPECT_TRUE(isPressLine("from:[-1 0] to:[5 -7] press:-9223372036854775808ms"));
  // A lenient number parser would take 0200 and +200 as 200, but pressLine never writes them so,
  // and they must be refused. The same holds for a missing unit, a trailing space and a line that
  // breaks off.
  for (const char* other : {"from:[200 900] to:[500 500] press:1020", "from:[200 900] to:[500 500]",
                            "from:[0200 900] to:[500 500] press:1020ms",
                            "from:[+200 900] to:[500 500] press:1020ms",
                            "from:[200 900] to:[500 500] press:1020ms ", "", "from:"}) {
    EXPECT_FALSE(isPressLine(other)) << other;
  }

  struct Case {
    double ratio;
    std::string message;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // NaN has its own check after the loop because it is unequal even to itself. There value_or(0)
  // turns a refused line into 0, which fails the check.
  for (const Case& c : {Case{2.04, "当前跳跃系数为 2.040000"}, Case{-3, "当前跳跃系数为 -3.000000"},
                        Case{inf, "当前跳跃系数为 +Inf"}, Case{-inf, "当前跳跃系数为 -Inf"}}) {
    EXPECT_EQ(coefficientLine(c.ratio), c.message);
    EXPECT_EQ(coefficientOfLine(c.message), c.ratio) << c.message;
  }
  EXPECT_TRUE(std::isnan(coefficientOfLine("当前跳跃系数为 NaN").value_or(0)));
  // Rounded to the six decimals the line shows.
  EXPECT_EQ(coefficientOfLine(coefficientLine(2.0412346)), 2.041235);
  // These hold numbers that a general parser might read, but not in the written form: two
  // decimals, a trailing space, a lower-case inf, an exponent, or no text in front.
  for (const char* other : {"当前跳跃系数为 2.04", "当前跳跃系数为 2.040000 ", "当前跳跃系数为 inf",
                            "当前跳跃系数为 ", "2.040000", "当前跳跃系数为 1e3"}) {
    EXPECT_FALSE(coefficientOfLine(other).has_value()) << other;
  }
}

}  // namespace
}  // namespace jumpbot
