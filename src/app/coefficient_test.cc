// Tests of the coefficient reader: the numbers it takes, the lines it refuses, what it consumes.
#include "app/coefficient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "app/texts.h"

namespace jumpbot {
namespace {

// Serves `bytes` one per call, then the end of input or, when `failure` is
// set, a failed read with that message. Asking again after either is a
// test failure: the reader must stop at the first end or error.
class ByteSource {
 public:
  explicit ByteSource(std::string bytes, std::optional<std::string> failure = std::nullopt)
      : bytes_(std::move(bytes)), failure_(std::move(failure)) {}

  platform::InputByte next() {
    // Set once the end or the failure has been handed out and never reset, so one more call is
    // reported even when the reading's result is right.
    if (finished_) {
      ADD_FAILURE() << "read again after the input ended or failed";
      return {};
    }
    if (position_ < bytes_.size()) {
      // The cast keeps bytes from 0x80 up positive where char is signed; 0xE3 must arrive as 227,
      // not -29.
      return {platform::InputByte::kByte, static_cast<unsigned char>(bytes_[position_++]), {}};
    }
    finished_ = true;
    if (failure_) return {platform::InputByte::kError, 0, platform::Status::failure(*failure_)};
    return {platform::InputByte::kEnd, 0, {}};
  }

  // Counts bytes only: handing out the end or a failure leaves the position alone.
  std::size_t consumed() const { return position_; }

 private:
  std::string bytes_;
  std::optional<std::string> failure_;
  std::size_t position_ = 0;
  bool finished_ = false;
};

// The source is captured by reference, since a std::function holds its own copy of the lambda and
// consumed() must see the reads made through it.
CoefficientReading read(ByteSource& source) {
  return readCoefficient([&source] { return source.next(); });
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ReadCoefficientTest, AcceptsNumbersAndRejectsEverythingElse) {
  struct Case {
    std::string input;
    // When unset, the input ends normally after its last byte.
    std::optional<std::string> readFailure;  // a failed read after the input
    std::optional<double> value;             // expected when accepted
    std::string error;                       // expected when rejected
  };
  // The line feed is left out because it would end the line. The same run stands before and after
  // the number, so both skipping steps meet the one-byte and the multi-byte blanks.
  const std::string kAllSpaces =
      "\t\v\f\r \xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8"
      "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80";
  // A "p" exponent scales by a power of two: 1.5p-1 is 1.5 / 2 = 0.75 and -3p+2 is -3 * 4 = -12. A
  // syntax error quotes what was taken as the token, including the character that broke a started
  // word, as in "na5", but not the "x" of "-x". The literal before "2.04" is split because a hex
  // escape would otherwise swallow the digit 2.
  const Case cases[] = {
      {"2.04\n", {}, 2.04, ""},
      {"  \t2.04 \t\n", {}, 2.04, ""},
      {"\xE3\x80\x80" "2.04\xE3\x80\x80\n", {}, 2.04, ""},  // ideographic spaces
      {"\xC2\x85" "7\xC2\xA0\n", {}, 7, ""},                // U+0085, U+00A0
      {kAllSpaces + "7" + kAllSpaces + "\n", {}, 7, ""},
      {"2.04\r\n", {}, 2.04, ""},
      {"2.04", {}, 2.04, ""},  // the input ends without a line feed
      {".5\n", {}, 0.5, ""},
      {"5.\n", {}, 5, ""},
      {"1e3\n", {}, 1000, ""},
      {"2.5E-1\n", {}, 0.25, ""},
      {"-3\n", {}, -3, ""},
      {"+3\n", {}, 3, ""},
      {"0\n", {}, 0, ""},
      {"inf\n", {}, kInf, ""},
      {"+Inf\n", {}, kInf, ""},
      {"-inf\n", {}, -kInf, ""},
      {"nan\n", {}, kNaN, ""},
      {"NaN\n", {}, kNaN, ""},
      {"1p3\n", {}, 8, ""},
      {"1.5p-1\n", {}, 0.75, ""},
      {"-3p+2\n", {}, -12, ""},
      {"0.1\n", {}, 0.1, ""},  // rounded to the nearest double
      {"1e-400\n", {}, 0, ""},  // too small: zero, not an error
      {"5e-324\n", {}, 5e-324, ""},
      {"1p-5000\n", {}, 0, ""},
      {"1e400\n", {}, {}, outOfRangeText("1e400")},
      {"-1e400\n", {}, {}, outOfRangeText("-1e400")},
      {"1p2000\n", {}, {}, outOfRangeText("1p2000")},
      {"1p99999999999999999999\n", {}, {},
       outOfRangeText("1p99999999999999999999")},
      {"\n", {}, {}, std::string(kUnexpectedNewlineText)},
      {"  \r\n", {}, {}, std::string(kUnexpectedNewlineText)},
      {"", {}, {}, std::string(kEndOfInputText)},
      {" \t", {}, {}, std::string(kEndOfInputText)},
      {"2.04 2.05\n", {}, {}, std::string(kExpectedNewlineText)},
      {"2.04abc\n", {}, {}, std::string(kExpectedNewlineText)},
      {"2,04\n", {}, {}, std::string(kExpectedNewlineText)},
      {"infinity\n", {}, {}, std::string(kExpectedNewlineText)},  // inf ends the number
      {"nan5\n", {}, {}, std::string(kExpectedNewlineText)},
      {"2.04\xC3\xA9\n", {}, {}, std::string(kExpectedNewlineText)},      // é after the number
      {"2.04\xE2\x80\x8B\n", {}, {}, std::string(kExpectedNewlineText)},  // U+200B is no space
      {"2.04\xFF\n", {}, {}, std::string(kExpectedNewlineText)},          // an invalid byte
      {"2.04\xE3\x80\n", {}, {}, std::string(kExpectedNewlineText)},      // a cut sequence
      {"abc\n", {}, {}, invalidSyntaxText("")},
      {"\xE3\x80\n", {}, {}, invalidSyntaxText("")},
      {"na5\n", {}, {}, invalidSyntaxText("na5")},
      {"+\n", {}, {}, invalidSyntaxText("+")},
      {"-x\n", {}, {}, invalidSyntaxText("-")},  // conversion comes first
      {"-nan\n", {}, {}, invalidSyntaxText("-")},
      {"-in5\n", {}, {}, invalidSyntaxText("-in5")},
      {"1e\n", {}, {}, invalidSyntaxText("1e")},
      {"1p\n", {}, {}, invalidSyntaxText("1p")},
      {"1p-\n", {}, {}, invalidSyntaxText("1p-")},
      {".p3\n", {}, {}, invalidSyntaxText(".p3")},
      {".\n", {}, {}, invalidSyntaxText(".")},
      {"", "read /dev/stdin: input/output error", {}, "read /dev/stdin: input/output error"},
      {" 2.0", "read failed", {}, "read failed"},
      {"2.0 ", "read failed", {}, "read failed"},
      {"\xE3\x80", "read failed", {}, "read failed"},  // inside a sequence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "input \"" << c.input << "\"");
    ByteSource source(c.input, c.readFailure);
    CoefficientReading reading = read(source);
    if (c.value) {
      // ASSERT leaves the whole test, so a wrongly rejected number also stops the cases after it.
      ASSERT_TRUE(reading.status.ok()) << reading.status.error();
      // NaN compares unequal even to itself, so it needs its own check.
      if (std::isnan(*c.value)) {
        EXPECT_TRUE(std::isnan(reading.value)) << reading.value;
      } else {
        EXPECT_EQ(reading.value, *c.value);
        // Zero and negative zero compare equal, so the sign is checked apart: "1e-400" must give a
        // positive zero.
        EXPECT_EQ(std::signbit(reading.value), std::signbit(*c.value));
      }
    } else {
      EXPECT_FALSE(reading.status.ok()) << reading.value;
      EXPECT_EQ(reading.status.error(), c.error);
    }
  }
}

TEST(ReadCoefficientTest, ConsumesTheLineFeedAndNothingAfterIt) {
  struct Case {
    std::string line;
    std::string after;
    bool ok;
  };
  // The first line is 5 bytes long, so exactly 5 must be consumed while "3\n" stays unread.
  const Case cases[] = {
      {"2.04\n", "3\n", true},
      {" 2.04 \xE3\x80\x80\n", "\xE3\x80\x80", true},
      {"\n", "2.04\n", false},
      {"\xE3\n", "2\n", false},  // a cut sequence right before the line feed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ByteSource source(c.line + c.after);
    CoefficientReading reading = read(source);
    EXPECT_EQ(reading.status.ok(), c.ok) << reading.status.error();
    if (c.ok) {
      EXPECT_EQ(source.consumed(), c.line.size());
    } else {
      // A rejected line may be left before its line feed, so only an upper bound holds. For
      // "\xE3\n" the reader may take the line feed while looking for the rest of the sequence, but
      // not the "2" behind it.
      EXPECT_LE(source.consumed(), c.line.size());
    }
  }
}

}  // namespace
}  // namespace jumpbot
