// jumpbot-calibrate playing the simulated phone: the coefficient it
// suggests against the one the simulator's sweep finds best, and its other
// endings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/texts.h"
#include "calibrate/texts.h"
#include "testing/files.h"
#include "testing/installation.h"
#include "testing/log.h"

namespace jumpbot {
namespace {

using test::logMessages;

// The best coefficient of the simulated phone's sweep for each screen, as
// `build/phone-sim/calibrate --sweep --size WxH` printed it (5 seeds x 50
// presses, steps of 0.05) on 2027-01-04: of the coefficients that land at
// least 98 % of their presses, the one with the most centre hits.
const std::map<std::string, double> kSweepBest = {
    {"720x1280", 2.05}, {"1080x2340", 2.00}, {"1440x3200", 2.05}};

// How close to the sweep's best the suggestion must come.
constexpr double kTolerance = 0.05;

const std::string kSuggestionPrefix = "\xE5\xBB\xBA\xE8\xAE\xAE\xE8\xB7\xB3\xE8\xB7\x83\xE7\xB3\xBB"
                                      "\xE6\x95\xB0: ";

struct CalibrateRun {
  test::ChildResult result;
  std::vector<std::string> console;  // the messages of standard output's lines
  std::vector<std::string> log;      // of debug.log
  std::string logText;               // debug.log as written
  std::string phoneCalls;            // the simulated phone's record of every adb call
};

// The last `count` lines of `text`, each ended by a line feed.
std::string lastLines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start) + "\n");
    start = end + 1;
  }
  std::string tail;
  for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
    tail += lines[i];
  }
  return tail;
}

// What a failure shows of a run: its exit status and output, the tail of
// debug.log (a crash report's trace) and of the simulated phone's call
// record (each adb call's time, arguments and exit status).
std::string described(const CalibrateRun& run) {
  return "exit status " + std::to_string(run.result.exitStatus) +
         "\n--- standard output ---\n" + run.result.standardOutput +
         "--- standard error ---\n" + run.result.standardError +
         "--- debug.log, last lines ---\n" + lastLines(run.logText, 40) +
         "--- the phone's calls, last lines ---\n" + lastLines(run.phoneCalls, 12);
}

// Runs jumpbot-calibrate with `args` against the simulated phone, first on
// PATH, with `settings`; Enter is typed for a crash report's wait.
CalibrateRun calibrate(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& settings) {
  test::Installation app(CALIBRATE_EXE);
  app.installAdb(PHONE_SIM_ADB);
  test::ChildOptions options;
  options.env["JUMPSIM_HOME"] = app.path("phone");
  options.env["JUMPSIM_SEED"] = "7";
  for (const auto& [name, value] : settings) options.env[name] = value;
  options.input = "\n";
  options.timeoutSeconds = 280;
  CalibrateRun run;
  run.result = app.run(options, args);
  run.console = logMessages(run.result.standardOutput);
  run.logText = test::readFile(app.logFile());
  run.log = logMessages(run.logText);
  run.phoneCalls = test::readFile(app.path("phone/calls.log"));
  return run;
}

struct ConvergenceCase {
  std::string screen;
  std::string start;
  std::string pressScale;  // the phone's; "1" for a touch that holds as asked
};

void PrintTo(const ConvergenceCase& c, std::ostream* os) {
  *os << c.screen << " from " << c.start << " press scale " << c.pressScale;
}

class CalibrateConvergenceTest : public ::testing::TestWithParam<ConvergenceCase> {};

// From a coefficient too small or too large, and on a phone whose touch
// runs long, the suggestion is the sweep's best for the phone: for a touch
// that holds F times as long, the best divided by F.
TEST_P(CalibrateConvergenceTest, SuggestsTheSweepsBestForThePhone) {
  const ConvergenceCase& c = GetParam();
  const CalibrateRun run = calibrate({"--coefficient", c.start},
                                     {{"JUMPSIM_SCREEN", c.screen},
                                      {"JUMPSIM_PRESS_SCALE", c.pressScale}});
  const std::string output = described(run);
  ASSERT_EQ(run.result.exitStatus, 0) << output;
  ASSERT_FALSE(run.console.empty()) << output;
  const std::string& last = run.console.back();
  ASSERT_TRUE(last.starts_with(kSuggestionPrefix)) << output;
  const std::string number = last.substr(kSuggestionPrefix.size());
  ASSERT_EQ(number.size(), 4u) << last;  // two decimals: "2.03"
  const double suggested = std::strtod(number.c_str(), nullptr);
  const double best = kSweepBest.at(c.screen) / std::strtod(c.pressScale.c_str(), nullptr);
  EXPECT_NEAR(suggested, best, kTolerance) << output;
  // The log has every line the console has, the last one included.
  EXPECT_EQ(run.log, run.console);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, CalibrateConvergenceTest,
    ::testing::Values(ConvergenceCase{"720x1280", "1.90", "1"},
                      ConvergenceCase{"720x1280", "2.25", "1"},
                      ConvergenceCase{"1080x2340", "1.90", "1"},
                      ConvergenceCase{"1080x2340", "2.25", "1"},
                      ConvergenceCase{"1440x3200", "1.90", "1"},
                      ConvergenceCase{"1440x3200", "2.25", "1"},
                      ConvergenceCase{"720x1280", "2.04", "1.08"},
                      ConvergenceCase{"1080x2340", "2.04", "1.08"},
                      ConvergenceCase{"1440x3200", "2.04", "1.08"}));

TEST(CalibrateTest, AGameThatEndsEarlyWithTooFewLandingsAsksForANewOne) {
  // The game ends after its third landing: the third jump's next frame is
  // the game-over frame, so at most two landings are measured.
  const CalibrateRun run = calibrate({}, {{"JUMPSIM_MAX_JUMPS", "3"}});
  const std::string output = run.result.standardOutput + run.result.standardError;
  EXPECT_EQ(run.result.exitStatus, 1) << output;
  ASSERT_GE(run.console.size(), 2u) << output;
  int measured = 0;  // the jump lines with an offset
  for (const std::string& line : run.console) {
    measured += line.find("\xE5\x81\x8F\xE7\xA7\xBB ") != std::string::npos ? 1 : 0;
  }
  EXPECT_GE(measured, 1) << output;
  EXPECT_LE(measured, 2) << output;
  const std::string tooFew =
      "\xE5\x8F\xAA\xE6\xB5\x8B\xE5\x88\xB0 " + std::to_string(measured) +
      " \xE6\xAC\xA1\xE8\x90\xBD\xE5\x9C\xB0, \xE8\x87\xB3\xE5\xB0\x91\xE9\x9C\x80\xE8\xA6\x81 5 "
      "\xE6\xAC\xA1: \xE8\xAF\xB7\xE5\xBC\x80\xE5\xA7\x8B\xE6\x96\xB0\xE6\xB8\xB8\xE6\x88\x8F"
      "\xE5\x90\x8E\xE9\x87\x8D\xE6\x96\xB0\xE8\xBF\x90\xE8\xA1\x8C";
  EXPECT_EQ(run.console.back(), tooFew)
      << output;
  // Said before it: the game ended after three jumps.
  EXPECT_EQ(run.console[run.console.size() - 2],
            "\xE6\xB8\xB8\xE6\x88\x8F\xE5\xB7\xB2\xE7\xBB\x93\xE6\x9D\x9F, \xE5\x8F\xAA\xE8\xB7\xB3"
            "\xE4\xBA\x86 3 \xE6\xAC\xA1")
      << output;
  EXPECT_EQ(run.log, run.console);
}

TEST(CalibrateTest, AGameThatEndsEarlyWithEnoughLandingsSuggests) {
  const CalibrateRun run = calibrate({}, {{"JUMPSIM_MAX_JUMPS", "8"}});
  const std::string output = run.result.standardOutput + run.result.standardError;
  EXPECT_EQ(run.result.exitStatus, 0) << output;
  ASSERT_FALSE(run.console.empty()) << output;
  EXPECT_TRUE(run.console.back().starts_with(kSuggestionPrefix)) << output;
}

TEST(CalibrateTest, AFailingPressEndsThroughTheCrashHandler) {
  const CalibrateRun run = calibrate({}, {{"JUMPSIM_FAIL", "swipe"}});
  const std::string output = run.result.standardOutput + run.result.standardError;
  EXPECT_EQ(run.result.exitStatus, 1) << output;
  EXPECT_NE(run.result.standardOutput.find(std::string(kCrashText)), std::string::npos) << output;
  EXPECT_EQ(output.find(kSuggestionPrefix), std::string::npos) << output;
}

TEST(CalibrateTest, AUsageErrorShowsTheUsageAndPlaysNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--jumps", "3"}, {"--coefficient", "fast"}, {"--slow"}}) {
    const CalibrateRun run = calibrate(args, {});
    EXPECT_EQ(run.result.exitStatus, 1) << run.result.standardError;
    EXPECT_NE(run.result.standardError.find(std::string(kCalibrateUsageText)), std::string::npos)
        << run.result.standardError;
    EXPECT_EQ(run.result.standardOutput, "");
    EXPECT_TRUE(run.log.empty());
  }
  // The refused value comes back whole, as typed, outside the ANSI code page too.
  const CalibrateRun chinese = calibrate({"--coefficient", "\xE5\xBF\xAB"}, {});
  EXPECT_EQ(chinese.result.exitStatus, 1);
  EXPECT_NE(chinese.result.standardError.find("\"\xE5\xBF\xAB\""), std::string::npos)
      << chinese.result.standardError;
}

}  // namespace
}  // namespace jumpbot
