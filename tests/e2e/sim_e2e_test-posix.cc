// jumpbot, unchanged, playing the simulated phone.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "locate/texts.h"
#include "png/texts.h"
#include "app/texts.h"
#include "bridge/texts.h"
#include "testing/files.h"
#include "testing/installation.h"
#include "testing/log.h"

namespace jumpbot {
namespace {

using test::logMessages;

const std::string kNoPiece(kNoJumpCubeText);

// Runs jumpbot with a copy of the simulator's adb first on PATH, its home in
// the installation, and the coefficient 2.04 followed by Enter for a crash wait.
struct SimRun {
  test::ChildResult result;
  std::vector<std::string> messages;  // of debug.log
  std::string console;

  // The number of presses jumpbot logged.
  int presses() const { return test::countPresses(messages); }
};

SimRun playSimulator(const std::map<std::string, std::string>& settings) {
  test::Installation app(JUMPBOT_EXE);
  app.installAdb(PHONE_SIM_ADB);
  test::ChildOptions options;
  options.env["JUMPSIM_HOME"] = app.path("phone");
  options.env["JUMPSIM_SEED"] = "7";
  for (const auto& [name, value] : settings) options.env[name] = value;
  options.input = "2.04\n\n";
  SimRun run;
  run.result = app.run(options);
  run.console = run.result.standardOutput;
  run.messages = logMessages(test::readFile(app.logFile()));
  return run;
}

TEST(SimulatedPhoneTest, LandsThreeJumpsThenEndsAtTheGameOverFrame) {
  const SimRun run = playSimulator({{"JUMPSIM_MAX_JUMPS", "3"}});
  EXPECT_EQ(run.result.exitStatus, 0) << run.console;
  ASSERT_FALSE(run.messages.empty());
  EXPECT_EQ(run.presses(), 3) << run.console;
  EXPECT_EQ(run.messages.back(), kNoPiece) << run.console;
  EXPECT_EQ(run.console.find(std::string(kCrashText)), std::string::npos);
}

struct FailCase {
  const char* command;
  std::string text;  // the crash's failure text; empty: no crash
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.command; }

class SimulatedFailureTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(SimulatedFailureTest, EndsThroughTheCrashHandlerWithItsText) {
  const FailCase& c = GetParam();
  const SimRun run = playSimulator({{"JUMPSIM_FAIL", c.command}, {"JUMPSIM_MAX_JUMPS", "1"}});
  EXPECT_EQ(run.result.exitStatus, 0) << run.console;
  ASSERT_FALSE(run.messages.empty());
  if (c.text.empty()) {
    // A failing removal goes unnoticed: the game is played to its end.
    EXPECT_EQ(run.presses(), 1) << run.console;
    EXPECT_EQ(run.messages.back(), kNoPiece);
    EXPECT_EQ(run.console.find(std::string(kCrashText)), std::string::npos);
  } else {
    EXPECT_TRUE(run.messages.back().starts_with(c.text + ": ")) << run.messages.back();
    EXPECT_NE(run.console.find(std::string(kCrashText)), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachCommand, SimulatedFailureTest,
    ::testing::Values(FailCase{"rm", ""}, FailCase{"screencap", std::string(kCaptureFailureText)},
                      FailCase{"pull", std::string(kCopyFailureText)},
                      FailCase{"swipe", std::string(kPressFailureText)}),
    [](const auto& info) { return std::string(info.param.command); });

TEST(SimulatedPhoneTest, TheSimulatorsOwnOutputShowsNowhere) {
  const SimRun run = playSimulator({{"JUMPSIM_NOISE", "1"}, {"JUMPSIM_MAX_JUMPS", "1"}});
  EXPECT_EQ(run.result.exitStatus, 0);
  EXPECT_EQ(run.presses(), 1);
  EXPECT_EQ(run.console.find("jumpsim"), std::string::npos) << run.console;
  for (const std::string& m : run.messages) EXPECT_EQ(m.find("jumpsim"), std::string::npos) << m;
}

struct FormatCase {
  const char* format;
  bool plays;  // the piece is found and pressed for; otherwise not found at once
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.format; }

class SimulatedFormatTest : public ::testing::TestWithParam<FormatCase> {};

// 8-bit colour reaches the locators as colour; 16-bit, paletted (widened to
// 16 bits) and grey screenshots read as values the piece colour never
// matches, so the run ends with the not-found text.
TEST_P(SimulatedFormatTest, PlaysOrEndsAsItsPixelModelMust) {
  const FormatCase& c = GetParam();
  const SimRun run = playSimulator({{"JUMPSIM_FORMAT", c.format}, {"JUMPSIM_MAX_JUMPS", "1"}});
  EXPECT_EQ(run.result.exitStatus, 0) << run.console;
  EXPECT_EQ(run.presses(), c.plays ? 1 : 0) << run.console;
  ASSERT_FALSE(run.messages.empty());
  EXPECT_EQ(run.messages.back(), kNoPiece);
  EXPECT_EQ(run.console.find(std::string(kCrashText)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    EachFormat, SimulatedFormatTest,
    ::testing::Values(FormatCase{"rgba8", true}, FormatCase{"rgb8", true},
                      FormatCase{"interlaced", true}, FormatCase{"rgba16", false},
                      FormatCase{"rgb16", false}, FormatCase{"palette", false},
                      FormatCase{"gray8", false}, FormatCase{"gray16", false}),
    [](const auto& info) { return std::string(info.param.format); });

TEST(SimulatedPhoneTest, AnEmptyScreenshotEndsWithTheDecoderError) {
  const SimRun run = playSimulator({{"JUMPSIM_CORRUPT", "empty"}});
  EXPECT_EQ(run.result.exitStatus, 0);
  ASSERT_FALSE(run.messages.empty());
  EXPECT_TRUE(run.messages.back().starts_with(std::string(kUnexpectedEofText) + ": ")) << run.messages.back();
}

}  // namespace
}  // namespace jumpbot
