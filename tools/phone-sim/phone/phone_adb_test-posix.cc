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
#include "platform/subprocess.h"
#include "platform/tcp.h"
#include "testing/child.h"
#include "testing/files.h"

namespace jumpbot::sim {
namespace {

// Debian's adb, which scripts/install-deps installs.
constexpr const char* kAdb = "/usr/bin/adb";

// A free port on the loopback interface, as the system picks one.
int freePort() {
  platform::TcpListener listener;
  EXPECT_TRUE(platform::TcpListener::listenLoopback(0, &listener).ok());
  return listener.port();
}

// The phone program, started with `options` on a free port and stopped
// with SIGINT when the object goes away (killed if it does not stop), which
// must then end it with status 0: a sanitizer's report ends it otherwise.
class Phone {
 public:
  explicit Phone(const std::string& storage, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"--port", "0", "--storage", storage};
    args.insert(args.end(), options.begin(), options.end());
    platform::ChildSetup setup;
    setup.interruptible = true;
    const platform::Status started = platform::Child::start(PHONE_SIM_PHONE, args, setup, &child_);
    if (!started.ok()) {
      ADD_FAILURE() << started.error();
      return;
    }
    running_ = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool more = true;
    while (more && output_.standardOutput.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      if (!child_.readOutput(1000, &output_, &more).ok()) break;
    }
    const std::string line = output_.standardOutput.substr(0, output_.standardOutput.find('\n'));
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) {
      ADD_FAILURE() << "the phone's first line: " << line << "\n" << output_.standardError;
      return;
    }
    port_ = std::stoi(line.substr(prefix.size()));
  }

  ~Phone() {
    if (running_) {
      EXPECT_EQ(stop(), 0) << output_.standardError;
    }
  }

  // Stops the phone as SIGINT does and gives its exit status.
  int stop() {
    running_ = false;
    child_.interrupt();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool more = true;
    while (more && std::chrono::steady_clock::now() < deadline) {
      if (!child_.readOutput(500, &output_, &more).ok()) break;
    }
    if (more) child_.kill();
    int status = -1;
    (void)child_.wait(&status);  // its exit status is the outcome
    return status;
  }

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  platform::Child child_;
  platform::ProcessOutput output_;
  bool running_ = false;
  int port_ = 0;
};

// An adb server of the test's own, reached through the client run with its
// port and HOME; `adb kill-server` ends it when the object goes away.
class Adb {
 public:
  Adb() : port_(freePort()) {}
  ~Adb() { run({"kill-server"}); }

  test::ChildResult run(const std::vector<std::string>& args) const {
    test::ChildOptions options;
    options.env = {{"HOME", home_.path()},
                   {"ANDROID_ADB_SERVER_PORT", std::to_string(port_)},
                   {"ANDROID_SERIAL", std::nullopt},
                   {"ADB_VENDOR_KEYS", std::nullopt}};
    options.workingDirectory = work_.path();
    options.timeoutSeconds = 60;
    return test::runChild(kAdb, args, options);
  }

  // Runs the command and gives how long it took in milliseconds.
  double timed(const std::vector<std::string>& args, test::ChildResult* result) const {
    const auto start = std::chrono::steady_clock::now();
    *result = run(args);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  }

  // The folder the client runs in, where pulls land.
  const std::string& work() const { return work_.path(); }

 private:
  test::TempDir home_;
  test::TempDir work_;
  int port_;
};


std::string describe(const test::ChildResult& result) {
  return "exit " + std::to_string(result.exitStatus) + "\nstdout: " + result.standardOutput +
         "\nstderr: " + result.standardError;
}

// Connects the server to the phone and checks that it took.
void connect(const Adb& adb, const Phone& phone) {
  const test::ChildResult connected = adb.run({"connect", phone.address()});
  ASSERT_EQ(connected.exitStatus, 0) << describe(connected);
  ASSERT_NE(connected.standardOutput.find("connected to " + phone.address()), std::string::npos)
      << describe(connected);
}

std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
  return bytes;
}

class PhoneAdbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::fileStatus(kAdb).ok())
        << "Debian's adb is missing: scripts/install-deps installs it";
    test::makeDirectory(storage_.file("sdcard"));
  }

  test::TempDir storage_;
};

TEST_F(PhoneAdbTest, PlaysACyclesCommandsWithTheirExitStatuses) {
  Phone phone(storage_.path());
  ASSERT_GT(phone.port(), 0);
  Adb adb;
  ASSERT_NO_FATAL_FAILURE(connect(adb, phone));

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
  ASSERT_NO_FATAL_FAILURE(connect(adb, phone));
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
  ASSERT_NO_FATAL_FAILURE(connect(adb, phone));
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
  ASSERT_NO_FATAL_FAILURE(connect(adb, phone));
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
  ASSERT_NO_FATAL_FAILURE(connect(adb, phone));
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

}  // namespace
}  // namespace jumpbot::sim
