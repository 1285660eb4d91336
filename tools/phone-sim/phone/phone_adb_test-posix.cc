// Debian's own adb client and server against the built phone: each test
// starts a phone on a free port and an adb server of its own (a private
// server port and HOME), connects them as `adb connect` does, and ends both
// however the test ends.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "phone-sim/phone/test_device.h"
#include "platform/fs.h"
#include "testing/child.h"
#include "testing/files.h"
#include "testing/log.h"
#include "testing/real_adb.h"

namespace jumpbot::sim {
namespace {

using test::describe;

// The phone program serving the test device in `storage`, with `options`.
class Phone : public test::SimulatedPhone {
 public:
  explicit Phone(const std::string& storage, std::vector<std::string> options = {})
      : SimulatedPhone(PHONE_SIM_PHONE, withStorage(storage, std::move(options))) {}

 private:
  static std::vector<std::string> withStorage(const std::string& storage,
                                              std::vector<std::string> options) {
    options.insert(options.begin(), {"--storage", storage});
    return options;
  }
};

// The real client with a server of its own.
class Adb : public test::AdbServer {
 public:
  // Runs the command and gives how long it took in milliseconds.
  double timed(const std::vector<std::string>& args, test::ChildResult* result) const {
    const auto start = std::chrono::steady_clock::now();
    *result = run(args);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  }
};

std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
  return bytes;
}

class PhoneAdbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::realAdbInstalled())
        << "Debian's adb is missing: scripts/install-deps installs it";
    test::makeDirectory(storage_.file("sdcard"));
  }

  test::TempDir storage_;
};

TEST_F(PhoneAdbTest, PlaysACyclesCommandsWithTheirExitStatuses) {
  Phone phone(storage_.path());
  ASSERT_GT(phone.port(), 0);
  Adb adb;
  ASSERT_NO_FATAL_FAILURE(adb.connect(phone));

  struct Step {
    std::vector<std::string> args;
    int exitStatus;
    const char* output;  // found in standard output, or null
    const char* error;   // found in standard error, or null
  };
  const Step steps[] = {
      {{"shell", "rm", "/sdcard/jump*.png"}, 1, nullptr,
       "rm: /sdcard/jump*.png: No such file or directory"},
      {{"shell", "screencap", "-p", "/sdcard/jump.png"}, 0, nullptr, nullptr},
      {{"pull", "/sdcard/jump.png", "."}, 0, "1 file pulled", nullptr},
      {{"shell", "input", "swipe", "320", "410", "320", "410", "612"}, 0, nullptr, nullptr},
      {{"shell", "rm", "/sdcard/jump*.png"}, 0, nullptr, nullptr},
      {{"shell", "echo", "ready"}, 0, "ready\n", nullptr},
      {{"shell", "frobnicate"}, 127, nullptr, "frobnicate: inaccessible or not found"},
  };
  for (const Step& step : steps) {
    test::ChildResult result;
    const double ms = adb.timed(step.args, &result);
    std::string line;
    for (const std::string& arg : step.args) line += " " + arg;
    std::printf("adb%s: %.1f ms\n", line.c_str(), ms);
    EXPECT_EQ(result.exitStatus, step.exitStatus) << line << "\n" << describe(result);
    if (step.output) {
      EXPECT_NE(result.standardOutput.find(step.output), std::string::npos) << describe(result);
    }
    if (step.error) {
      EXPECT_NE(result.standardError.find(step.error), std::string::npos) << describe(result);
    }
  }
  EXPECT_EQ(test::readFile(adb.work() + "/jump.png"), kTestScreenshotPng);
  EXPECT_FALSE(test::isRegularFile(storage_.file("sdcard/jump.png")));
}

TEST_F(PhoneAdbTest, PushesAndPullsATwoMegabyteFile) {
  Phone phone(storage_.path());
  Adb adb;
  ASSERT_NO_FATAL_FAILURE(adb.connect(phone));
  const std::string bytes = patterned(2 << 20);
  test::writeFile(adb.work() + "/big.bin", bytes);

  test::ChildResult result;
  double ms = adb.timed({"push", "big.bin", "/sdcard/big.bin"}, &result);
  std::printf("adb push of 2 MiB: %.1f ms\n", ms);
  ASSERT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_EQ(test::readFile(storage_.file("sdcard/big.bin")), bytes);

  ms = adb.timed({"pull", "/sdcard/big.bin", "back.bin"}, &result);
  std::printf("adb pull of 2 MiB: %.1f ms\n", ms);
  ASSERT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_EQ(test::readFile(adb.work() + "/back.bin"), bytes);

  // A file the phone does not have: the errno of stat_v2 says so (the
  // client prints its errors on standard output).
  result = adb.run({"pull", "/sdcard/none.png", "."});
  EXPECT_EQ(result.exitStatus, 1) << describe(result);
  EXPECT_NE(result.standardOutput.find("'/sdcard/none.png': No such file or directory"),
            std::string::npos)
      << describe(result);
}

TEST_F(PhoneAdbTest, AnOldPhoneLosesExitStatusesAndStatsWithTheFirstVersion) {
  Phone phone(storage_.path(), {"--shell", "v1", "--sync", "v1"});
  Adb adb;
  ASSERT_NO_FATAL_FAILURE(adb.connect(phone));
  test::ChildResult result = adb.run({"shell", "rm", "/sdcard/jump.png"});
  EXPECT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_NE(result.standardOutput.find("rm: /sdcard/jump.png: No such file or directory"),
            std::string::npos)
      << describe(result);

  result = adb.run({"shell", "screencap", "-p", "/sdcard/jump.png"});
  EXPECT_EQ(result.exitStatus, 0) << describe(result);
  result = adb.run({"pull", "/sdcard/jump.png", "."});
  EXPECT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_EQ(test::readFile(adb.work() + "/jump.png"), kTestScreenshotPng);
  // Without an errno the client can only say that nothing is there.
  result = adb.run({"pull", "/sdcard/none.png", "."});
  EXPECT_EQ(result.exitStatus, 1) << describe(result);
  EXPECT_NE(result.standardOutput.find("remote object '/sdcard/none.png' does not exist"),
            std::string::npos)
      << describe(result);
}

TEST_F(PhoneAdbTest, AnUnauthorizedPhoneFailsToAuthenticateAndRefusesCommands) {
  Phone phone(storage_.path(), {"--unauthorized"});
  Adb adb;
  test::ChildResult result = adb.run({"connect", phone.address()});
  EXPECT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_NE(result.standardOutput.find("failed to authenticate to " + phone.address()),
            std::string::npos)
      << describe(result);
  result = adb.run({"shell", "screencap", "-p", "/sdcard/jump.png"});
  EXPECT_EQ(result.exitStatus, 1) << describe(result);
  EXPECT_NE(result.standardError.find("device unauthorized"), std::string::npos)
      << describe(result);
  EXPECT_FALSE(test::isRegularFile(storage_.file("sdcard/jump.png")));
}

TEST_F(PhoneAdbTest, APullCutInTheMiddleFailsSilentlyAndLeavesThePhoneOffline) {
  Phone phone(storage_.path(), {"--drop-pull=2"});
  Adb adb;
  ASSERT_NO_FATAL_FAILURE(adb.connect(phone));
  test::writeFile(storage_.file("sdcard/jump.png"), patterned(2 << 20));
  test::ChildResult result = adb.run({"pull", "/sdcard/jump.png", "."});
  ASSERT_EQ(result.exitStatus, 0) << "the first pull is whole\n" << describe(result);
  result = adb.run({"pull", "/sdcard/jump.png", "."});
  // No error and no summary: at most the progress the client printed
  // before the link went down.
  EXPECT_EQ(result.exitStatus, 1) << describe(result);
  EXPECT_EQ(result.standardOutput.find("error"), std::string::npos) << describe(result);
  EXPECT_EQ(result.standardOutput.find("pulled"), std::string::npos) << describe(result);
  EXPECT_EQ(result.standardError, "");
  // The half-written copy is removed, and the one pulled before with it.
  EXPECT_FALSE(test::isRegularFile(adb.work() + "/jump.png"));
  result = adb.run({"devices"});
  EXPECT_NE(result.standardOutput.find(phone.address() + "\toffline"), std::string::npos)
      << describe(result);
  result = adb.run({"shell", "echo", "hi"});
  EXPECT_EQ(result.exitStatus, 1) << describe(result);
}

TEST_F(PhoneAdbTest, ASlowLinkTakesItsTimeAndCarriesTheBytesWhole) {
  constexpr std::int64_t kBytesPerSecond = 200000;
  Phone phone(storage_.path(), {"--link", std::to_string(kBytesPerSecond)});
  Adb adb;
  ASSERT_NO_FATAL_FAILURE(adb.connect(phone));
  const std::string bytes = patterned(300000);
  test::writeFile(storage_.file("sdcard/jump.png"), bytes);
  test::ChildResult result;
  const double ms = adb.timed({"pull", "/sdcard/jump.png", "."}, &result);
  std::printf("adb pull of 300 kB at 200 kB/s: %.0f ms\n", ms);
  ASSERT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_EQ(test::readFile(adb.work() + "/jump.png"), bytes);
  // The link cannot carry the file faster than its rate: every piece of it
  // but the last (a twentieth of a second's worth) has been carried before
  // the host has it all.
  const double pieceBytes = static_cast<double>(kBytesPerSecond) / 20;
  EXPECT_GE(ms, 1000.0 * (static_cast<double>(bytes.size()) - pieceBytes) / kBytesPerSecond);
}

// The game's phone, as the stand-in client plays it, answers as a phone's
// shell and storage do.
TEST_F(PhoneAdbTest, TheGamesPhoneAnswersAsAPhone) {
  struct Step {
    std::vector<std::string> args;
    int exitStatus;
    std::string output;  // the whole of standard output
    std::string error;   // the whole of standard error
  };
  const Step steps[] = {
      {{"shell", "rm", "/sdcard/jump*.png"}, 1, "",
       "rm: /sdcard/jump*.png: No such file or directory\n"},
      {{"shell", "rm", "-f", "/sdcard/jump*.png"}, 0, "", ""},
      {{"shell", "screencap", "-p", "/sdcard/jump.png"}, 0, "", ""},
      {{"shell", "input", "swipe", "320", "410", "320", "410", "0"}, 0, "", ""},
      {{"shell", "input", "tap", "1", "2"}, 1, "",
       "usage: input swipe <x1> <y1> <x2> <y2> [duration(ms)]\n"},
      {{"shell", "reboot"}, 127, "", "/system/bin/sh: reboot: not found\n"},
      {{"shell", "screencap", "-p", "/data/jump.png"}, 1, "",
       "Error opening file: /data/jump.png (No such file or directory)\n"},
  };
  test::SimulatedPhone phone(PHONE_SIM_PHONE, {},
                             {{"JUMPSIM_HOME", storage_.file("home")}, {"JUMPSIM_FAIL", ""}});
  Adb adb;
  ASSERT_NO_FATAL_FAILURE(adb.connect(phone));
  for (const Step& step : steps) {
    const test::ChildResult result = adb.run(step.args);
    EXPECT_EQ(result.exitStatus, step.exitStatus) << step.args[1] << "\n" << describe(result);
    EXPECT_EQ(result.standardOutput, step.output) << step.args[1];
    EXPECT_EQ(result.standardError, step.error) << step.args[1];
  }
  EXPECT_TRUE(test::isRegularFile(storage_.file("home/sdcard/jump.png")));
  EXPECT_NE(test::readFile(storage_.file("home/game.txt")).find("presses 1"), std::string::npos);
  const std::vector<std::string> calls = test::linesOf(test::readFile(storage_.file("home/calls.log")));
  ASSERT_EQ(calls.size(), std::size(steps));
  EXPECT_TRUE(calls[0].ends_with("\tshell\trm\t/sdcard/jump*.png\t1")) << calls[0];
}

TEST_F(PhoneAdbTest, AFullPhoneTakesNoPush) {
  test::SimulatedPhone phone(PHONE_SIM_PHONE, {},
                             {{"JUMPSIM_HOME", storage_.file("home")}, {"JUMPSIM_FAIL", "full"}});
  Adb adb;
  ASSERT_NO_FATAL_FAILURE(adb.connect(phone));
  test::writeFile(adb.work() + "/big.bin", patterned(1000));
  const test::ChildResult result = adb.run({"push", "big.bin", "/sdcard/big.bin"});
  EXPECT_EQ(result.exitStatus, 1) << describe(result);
  EXPECT_NE(result.standardOutput.find("No space left on device"), std::string::npos)
      << describe(result);
  EXPECT_FALSE(test::isRegularFile(storage_.file("home/sdcard/big.bin")));
}

}  // namespace
}  // namespace jumpbot::sim
