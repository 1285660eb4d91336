// jumpbot, unchanged, playing the simulated phone through Debian's own adb
// client and server: each test has a server of its own (a free port, a HOME
// of its own), starts the phones it needs on free ports, and ends all of
// them however it ends. jumpbot finds the real adb on PATH (/usr/bin), as a
// user's machine has it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/texts.h"
#include "bridge/texts.h"
#include "locate/texts.h"
#include "png/decode.h"
#include "png/texts.h"
#include "base/fault.h"
#include "testing/files.h"
#include "testing/installation.h"
#include "testing/log.h"
#include "testing/real_adb.h"

namespace jumpbot {
namespace {

using Environment = std::map<std::string, std::optional<std::string>>;
using test::describe;

const std::string kNoPiece(kNoJumpCubeText);

// The simulator's settings that the tests' own environment must not lend a
// phone.
const char* const kSimSettings[] = {"JUMPSIM_SCREEN", "JUMPSIM_SEED",    "JUMPSIM_MAX_JUMPS",
                                    "JUMPSIM_FAIL",   "JUMPSIM_NOISE",   "JUMPSIM_FORMAT",
                                    "JUMPSIM_CORRUPT", "JUMPSIM_SHELL",  "JUMPSIM_LINK"};

// What a run of jumpbot did.
struct Outcome {
  test::ChildResult result;
  std::vector<std::string> messages;  // of debug.log
  std::string console;

  // The number of presses jumpbot logged.
  int presses() const { return test::countPresses(messages); }
  std::string last() const { return messages.empty() ? "" : messages.back(); }
};

class RealAdbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::realAdbInstalled())
        << "Debian's adb is missing: scripts/install-deps installs it";
  }

  // A phone whose home is `name` in the installation, seed 7, with
  // `settings` on top.
  Environment phoneSettings(const std::string& name, const Environment& settings) const {
    Environment env;
    for (const char* setting : kSimSettings) env[setting] = std::nullopt;
    env["JUMPSIM_HOME"] = app_.path(name);
    env["JUMPSIM_SEED"] = "7";
    for (const auto& [key, value] : settings) env[key] = value;
    return env;
  }

  // Runs jumpbot with the coefficient 2.04 and Enter for a crash wait, its
  // adb the real one pointed at the test's server, with `extra` on top.
  Outcome play(const Environment& extra = {}) const {
    test::ChildOptions options;
    options.env = server_.environment();
    for (const auto& [key, value] : extra) options.env[key] = value;
    options.input = "2.04\n\n";
    options.timeoutSeconds = 120;
    Outcome run;
    run.result = app_.run(options);
    run.console = run.result.standardOutput;
    run.messages = test::logMessages(test::readFile(app_.logFile()));
    return run;
  }

  // What every run must leave: an exit with 0 (after Enter, for a crash),
  // debugger/ with its log, and jump.720.png whole (720 pixels wide) or
  // absent.
  void expectSoundEnd(const Outcome& run, bool reduced) const {
    EXPECT_FALSE(run.result.timedOut) << run.console;
    EXPECT_EQ(run.result.exitStatus, 0) << run.console << run.result.standardError;
    EXPECT_TRUE(test::isDirectory(app_.path("bin/debugger")));
    EXPECT_TRUE(test::isRegularFile(app_.logFile()));
    const std::string reducedPath = app_.path("work/jump.720.png");
    EXPECT_EQ(test::isRegularFile(reducedPath), reduced);
    EXPECT_FALSE(test::isRegularFile(reducedPath + ".tmp"));
    if (!reduced || !test::isRegularFile(reducedPath)) return;
    const std::string bytes = test::readFile(reducedPath);
    try {
      const Image image = decodePng(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      EXPECT_EQ(image.width, 720u);
    } catch (const Fault& fault) {
      ADD_FAILURE() << "jump.720.png: " << fault.message();
    }
  }

  static void expectCrash(const Outcome& run, std::string_view text) {
    EXPECT_TRUE(run.last().starts_with(std::string(text) + ": ")) << run.last();
    EXPECT_NE(run.console.find(std::string(kCrashText)), std::string::npos) << run.console;
  }

  static void expectGameEnd(const Outcome& run, int presses) {
    EXPECT_EQ(run.presses(), presses) << run.console;
    EXPECT_EQ(run.last(), kNoPiece) << run.console;
    EXPECT_EQ(run.console.find(std::string(kCrashText)), std::string::npos) << run.console;
  }

  test::Installation app_{JUMPBOT_EXE};
  test::AdbServer server_;
};

TEST_F(RealAdbTest, PlaysAGameToItsEnd) {
  test::SimulatedPhone phone(PHONE_SIM_PHONE, {}, phoneSettings("phone", {{"JUMPSIM_MAX_JUMPS", "2"}}));
  ASSERT_NO_FATAL_FAILURE(server_.connect(phone));
  const Outcome run = play();
  expectSoundEnd(run, true);
  expectGameEnd(run, 2);
  // The phone's rm, which finds nothing in the first cycle, fails unheeded.
  const std::vector<std::string> calls = test::linesOf(test::readFile(app_.path("phone/calls.log")));
  ASSERT_FALSE(calls.empty());
  EXPECT_TRUE(calls[0].ends_with("\tshell\trm\t/sdcard/jump*.png\t1")) << calls[0];
}

struct FaultCase {
  const char* name;
  Environment settings;
  std::string_view text;  // the crash's failure text; empty: the game ends
  int presses;            // logged before the end
  bool reduced;           // jump.720.png is left
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class RealAdbFaultTest : public RealAdbTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RealAdbFaultTest, EndsAsTheFaultMakesIt) {
  const FaultCase& c = GetParam();
  Environment settings = c.settings;
  settings.try_emplace("JUMPSIM_MAX_JUMPS", "1");
  test::SimulatedPhone phone(PHONE_SIM_PHONE, {}, phoneSettings("phone", settings));
  ASSERT_GT(phone.port(), 0);
  if (c.settings.count("JUMPSIM_FAIL") && c.settings.at("JUMPSIM_FAIL") == "unauthorized") {
    const test::ChildResult connected = server_.run({"connect", phone.address()});
    EXPECT_EQ(connected.exitStatus, 0) << describe(connected);
    EXPECT_NE(connected.standardOutput.find("failed to authenticate to " + phone.address()),
              std::string::npos)
        << describe(connected);
  } else {
    ASSERT_NO_FATAL_FAILURE(server_.connect(phone));
  }
  const Outcome run = play();
  expectSoundEnd(run, c.reduced);
  EXPECT_EQ(run.presses(), c.presses) << run.console;
  if (c.text.empty()) {
    expectGameEnd(run, c.presses);
  } else {
    expectCrash(run, c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachFault, RealAdbFaultTest,
    ::testing::Values(
        // jumpbot does not look at rm's outcome.
        FaultCase{"rm", {{"JUMPSIM_FAIL", "rm"}}, "", 1, true},
        FaultCase{"screencap", {{"JUMPSIM_FAIL", "screencap"}}, kCaptureFailureText, 0, false},
        FaultCase{"pull", {{"JUMPSIM_FAIL", "pull"}}, kCopyFailureText, 0, false},
        // The press is logged before it is sent.
        FaultCase{"swipe", {{"JUMPSIM_FAIL", "swipe"}}, kPressFailureText, 1, true},
        FaultCase{"second_swipe", {{"JUMPSIM_FAIL", "swipe:2"}, {"JUMPSIM_MAX_JUMPS", "3"}},
                  kPressFailureText, 2, true},
        // rm fails unheeded, and the capture is the first command that counts.
        FaultCase{"unauthorized", {{"JUMPSIM_FAIL", "unauthorized"}}, kCaptureFailureText, 0,
                  false},
        FaultCase{"drop_pull", {{"JUMPSIM_FAIL", "drop-pull"}}, kCopyFailureText, 0, false},
        // The copy of the first cycle stays whole.
        FaultCase{"drop_second_pull", {{"JUMPSIM_FAIL", "drop-pull:2"}}, kCopyFailureText, 1,
                  true},
        // Both commands succeed with a cut file, which the decoder refuses.
        FaultCase{"full", {{"JUMPSIM_FAIL", "full"}}, kUnexpectedEofText, 0, false},
        // The failed capture exits with 0: the copy is what fails.
        FaultCase{"shell_v1_screencap", {{"JUMPSIM_SHELL", "v1"}, {"JUMPSIM_FAIL", "screencap"}},
                  kCopyFailureText, 0, false},
        FaultCase{"shell_v1", {{"JUMPSIM_SHELL", "v1"}}, "", 1, true},
        FaultCase{"slow_link", {{"JUMPSIM_LINK", "400000"}}, "", 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RealAdbTest, WithNoServerRunningTheFirstCallStartsOneAndNothingHangs) {
  ASSERT_FALSE(test::listening(server_.port()));
  // No phone is connected to a server that has just started: the capture
  // fails with "no devices/emulators found".
  const Outcome run = play();
  expectSoundEnd(run, false);
  expectCrash(run, kCaptureFailureText);
  // The server the first call started outlives jumpbot, as the client
  // leaves it; the test's server object ends it.
  EXPECT_TRUE(test::listening(server_.port()));
}

TEST_F(RealAdbTest, APhoneGoneBetweenCyclesFailsTheNextCommand) {
  std::optional<test::SimulatedPhone> phone;
  phone.emplace(PHONE_SIM_PHONE, std::vector<std::string>{}, phoneSettings("phone", {}));
  ASSERT_NO_FATAL_FAILURE(server_.connect(*phone));
  // Once the first press is logged, the phone goes as a cable pulled out,
  // during the cycle's pause.
  std::atomic<bool> done = false;
  std::thread unplug([&] {
    const std::string calls = app_.path("phone/calls.log");
    while (!done) {
      if (test::isRegularFile(calls) &&
          test::readFile(calls).find("\tswipe\t") != std::string::npos) {
        phone->kill();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const Outcome run = play();
  done = true;
  unplug.join();
  expectSoundEnd(run, true);
  EXPECT_EQ(run.presses(), 1) << run.console;
  expectCrash(run, kCaptureFailureText);
}

TEST_F(RealAdbTest, TwoPhonesFailEveryCommandUntilAnAndroidSerialPicksOne) {
  test::SimulatedPhone first(PHONE_SIM_PHONE, {}, phoneSettings("first", {{"JUMPSIM_MAX_JUMPS", "1"}}));
  test::SimulatedPhone second(PHONE_SIM_PHONE, {},
                              phoneSettings("second", {{"JUMPSIM_MAX_JUMPS", "1"}}));
  ASSERT_NO_FATAL_FAILURE(server_.connect(first));
  ASSERT_NO_FATAL_FAILURE(server_.connect(second));
  const test::ChildResult both = server_.run({"shell", "screencap", "-p", "/sdcard/jump.png"});
  EXPECT_EQ(both.exitStatus, 1) << describe(both);
  EXPECT_NE(both.standardError.find("error: more than one device/emulator"), std::string::npos)
      << describe(both);

  const Outcome refused = play();
  expectSoundEnd(refused, false);
  expectCrash(refused, kCaptureFailureText);
  EXPECT_FALSE(test::isRegularFile(app_.path("first/sdcard/jump.png")));
  EXPECT_FALSE(test::isRegularFile(app_.path("second/sdcard/jump.png")));

  const Outcome chosen = play({{"ANDROID_SERIAL", second.address()}});
  expectSoundEnd(chosen, true);
  expectGameEnd(chosen, 1);
  EXPECT_TRUE(test::isRegularFile(app_.path("second/game.txt")));
  EXPECT_FALSE(test::isRegularFile(app_.path("first/game.txt")));
}

}  // namespace
}  // namespace jumpbot
