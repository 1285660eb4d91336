// Debian's adb with a server of a test's own, and the phone program (see real_adb.h).
#include "testing/real_adb.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/fs.h"
#include "platform/tcp.h"

namespace jumpbot::test {

bool realAdbInstalled() { return platform::fileStatus(kRealAdb).ok(); }

int freeLoopbackPort() {
  // Port 0 lets the system pick a free port, and the number is read while the listener still holds
  // it.
  platform::TcpListener listener;
  EXPECT_TRUE(platform::TcpListener::listenLoopback(0, &listener).ok());
  return listener.port();
}

bool listening(int port) {
  platform::TcpConnection connection;
  return platform::TcpConnection::connectLoopback(port, &connection).ok();
}

SimulatedPhone::SimulatedPhone(const std::string& program, const std::vector<std::string>& args,
                               const std::map<std::string, std::optional<std::string>>& environment) {
  // The phone picks its own port and reports it in its first line, so the constructor reads output
  // until that line is complete. Failures use ADD_FAILURE because the ASSERT macros cannot return
  // from a constructor.
  std::vector<std::string> all = {"--port", "0"};
  all.insert(all.end(), args.begin(), args.end());
  platform::ChildSetup setup;
  setup.interruptible = true;
  setup.environment = environment;
  const platform::Status started = platform::Child::start(program, all, setup, &child_);
  if (!started.ok()) {
    ADD_FAILURE() << started.error();
    return;
  }
  // Set before the first line is checked, so the destructor also stops a phone that started but
  // printed something unexpected.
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

SimulatedPhone::~SimulatedPhone() {
  if (running_) {
    // The message is built after stop() returns, so it includes the errors read while the phone
    // was ending.
    EXPECT_EQ(stop(), 0) << output_.standardError;
  }
}

int SimulatedPhone::stop() {
  // Cleared first, so the destructor does not stop the phone a second time.
  running_ = false;
  child_.interrupt();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool more = true;
  // Reading on until the output ends keeps the phone from blocking on a full pipe while it shuts
  // down. If `more` is still true afterwards, the time ran out or a read failed, and the phone is
  // killed before the wait.
  while (more && std::chrono::steady_clock::now() < deadline) {
    if (!child_.readOutput(500, &output_, &more).ok()) break;
  }
  if (more) child_.kill();
  int status = -1;
  (void)child_.wait(&status);  // its exit status is the outcome
  return status;
}

void SimulatedPhone::kill() {
  if (!running_) return;
  running_ = false;
  child_.kill();
  (void)child_.wait();  // killed: its status says nothing
}

AdbServer::AdbServer() : port_(freeLoopbackPort()) {}

// The members outlive this body, so the HOME and working folder that run() uses still exist.
AdbServer::~AdbServer() { (void)run({"kill-server"}); }  // none running is fine too

ChildResult AdbServer::run(const std::vector<std::string>& args,
                           const std::string& workingDirectory) const {
  ChildOptions options;
  options.env = environment();
  options.workingDirectory = workingDirectory.empty() ? work_.path() : workingDirectory;
  options.timeoutSeconds = 60;
  return runChild(kRealAdb, args, options);
}

void AdbServer::connect(const SimulatedPhone& phone) const {
  const ChildResult connected = run({"connect", phone.address()});
  // A failed ASSERT returns from connect() only; the calling test goes on unless it checks for the
  // failure.
  ASSERT_EQ(connected.exitStatus, 0) << describe(connected);
  ASSERT_NE(connected.standardOutput.find("connected to " + phone.address()), std::string::npos)
      << describe(connected);
}

std::map<std::string, std::optional<std::string>> AdbServer::environment() const {
  // The nullopt entries unset variables, so a serial from the developer's shell cannot select
  // another device.
  return {{"HOME", home_.path()},
          {"ANDROID_ADB_SERVER_PORT", std::to_string(port_)},
          {"ANDROID_SERIAL", std::nullopt},
          {"ADB_VENDOR_KEYS", std::nullopt}};
}

std::string describe(const ChildResult& result) {
  return "exit " + std::to_string(result.exitStatus) + "\nstdout: " + result.standardOutput +
         "\nstderr: " + result.standardError;
}

}  // namespace jumpbot::test
