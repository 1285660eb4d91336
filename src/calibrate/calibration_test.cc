// Tests of jumpbot-calibrate's command line.
#include "calibrate/calibration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jumpbot {
namespace {

using Args = std::vector<std::string>;

// Each row leaves out what it does not test, so a missing option must come back as 20 jumps or
// 2.04; the rows also mix "--name value" with "--name=value" and swap the option order.
TEST(CalibrationArgumentsTest, ReadsTheJumpsAndTheStartingCoefficient) {
  const struct {
    Args args;
    std::int64_t jumps;
    double coefficient;
  } cases[] = {
      {{}, 20, 2.04},
      {{"--jumps", "5"}, 5, 2.04},
      {{"--coefficient", "1.9"}, 20, 1.9},
      {{"--jumps=30", "--coefficient=2.25"}, 30, 2.25},
      {{"--coefficient", "2", "--jumps", "100"}, 100, 2.0},
  };
  for (const auto& c : cases) {
    const CalibrationArguments parsed = parseCalibrationArguments(c.args);
    EXPECT_EQ(parsed.error, "");
    EXPECT_FALSE(parsed.help);
    EXPECT_EQ(parsed.request.jumps, c.jumps);
    // Exact equality demands the very double the compiler makes of the literal: 1.9 parsed through
    // a float would fail.
    EXPECT_EQ(parsed.request.coefficient, c.coefficient);
  }
  EXPECT_TRUE(parseCalibrationArguments({"--help"}).help);
  EXPECT_TRUE(parseCalibrationArguments({"-h"}).help);
}

TEST(CalibrationArgumentsTest, RefusesWhatIsNotARequest) {
  // The limits are tested from just outside: 4 and 101 are refused here, while 5 and 100 pass
  // above. 1e400 is well formed but overflows a double.
  const Args refused[] = {
      {"--jumps"},          {"--jumps", "4"},         {"--jumps", "0"},
      {"--jumps", "-20"},   {"--jumps", "20x"},       {"--jumps", "101"},
      {"--jumps", "2.5e1"}, {"--coefficient"},        {"--coefficient", "0"},
      {"--coefficient", "-2"}, {"--coefficient", "fast"}, {"--coefficient", "inf"},
      {"--coefficient", "nan"}, {"--coefficient", "1e400"}, {"--coefficient=2.04x"},
      {"2.04"},             {"--speed", "3"},         {"-j", "20"},
  };
  for (const Args& args : refused) {
    const CalibrationArguments parsed = parseCalibrationArguments(args);
    // Any non-empty error passes, so the wording can change freely; the arguments are printed to
    // tell which row failed.
    EXPECT_NE(parsed.error, "") << ::testing::PrintToString(args);
  }
}

TEST(CalibrationLinesTest, NumbersAreWrittenAsTheRunShowsThem) {
  EXPECT_EQ(suggestionLine(2.034), "\xE5\xBB\xBA\xE8\xAE\xAE\xE8\xB7\xB3\xE8\xB7\x83\xE7\xB3\xBB"
                                   "\xE6\x95\xB0: 2.03");
  // 1.996 rounds up across the whole number and must keep both zeros.
  EXPECT_EQ(suggestionLine(1.996), "\xE5\xBB\xBA\xE8\xAE\xAE\xE8\xB7\xB3\xE8\xB7\x83\xE7\xB3\xBB"
                                   "\xE6\x95\xB0: 2.00");
  const std::string line = measuredJumpLine(3, 325.44, 664, -4.25, 2.0413);
  // The spaces keep the 3 of 325.4 from matching as the jump number.
  EXPECT_NE(line.find(" 3 "), std::string::npos) << line;
  EXPECT_NE(line.find("325.4"), std::string::npos) << line;
  EXPECT_NE(line.find("664 ms"), std::string::npos) << line;
  // -4.25 is exact in binary, so one decimal is a true tie, which goes to the even digit: -4.2,
  // not -4.3.
  EXPECT_NE(line.find("-4.2"), std::string::npos) << line;
  EXPECT_NE(line.find("2.041"), std::string::npos) << line;
  // A landing past the centre carries an explicit plus sign.
  EXPECT_NE(measuredJumpLine(1, 300, 600, 4, 2).find("+4.0"), std::string::npos);
}

}  // namespace
}  // namespace jumpbot
