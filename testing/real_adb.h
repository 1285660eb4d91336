// Debian's adb with a server of a test's own, and the simulated phone program.
#pragma once

// Debian's own adb client and server, and the simulated phone program on
// adb's TCP transport, for tests that run the real client (POSIX only). A
// server of a test's own has a free port (ANDROID_ADB_SERVER_PORT) and a
// HOME of its own; each object ends what it started when it goes away,
// whether the test passed or not.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/subprocess.h"
#include "testing/child.h"
#include "testing/files.h"

namespace jumpbot::test {

// Where scripts/install-deps puts Debian's adb.
inline constexpr const char* kRealAdb = "/usr/bin/adb";

// Whether Debian's adb is installed.
bool realAdbInstalled();

// A port of the loopback interface that nothing listened on a moment ago.
int freeLoopbackPort();

// Whether something listens on the loopback's `port` now.
bool listening(int port);

// The phone program `program`, started as `program --port 0 ARGS...` with
// the changes `environment` to this process's environment, and stopped
// with SIGINT when the object goes away (killed if it does not stop), which
// must then end it with status 0.
class SimulatedPhone {
 public:
  SimulatedPhone(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::optional<std::string>>& environment = {});
  ~SimulatedPhone();
  SimulatedPhone(const SimulatedPhone&) = delete;
  SimulatedPhone& operator=(const SimulatedPhone&) = delete;

  // Stops the phone as SIGINT does and gives its exit status.
  int stop();
  // Ends the phone at once, as a phone pulled off its cable.
  void kill();

  // The port from its first line; 0 when it did not start.
  int port() const { return port_; }
  // "127.0.0.1:PORT", the serial adb knows it by.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // What it wrote on standard error so far.
  const std::string& errors() const { return output_.standardError; }

 private:
  platform::Child child_;
  platform::ProcessOutput output_;
  bool running_ = false;
  int port_ = 0;
};

// An adb server of its own, reached through the real client run with its
// port and HOME; `adb kill-server` ends it when the object goes away. The
// server starts with the first command that needs it.
class AdbServer {
 public:
  AdbServer();
  ~AdbServer();
  AdbServer(const AdbServer&) = delete;
  AdbServer& operator=(const AdbServer&) = delete;

  // Runs the client with `args` in `workingDirectory` (empty: a folder of
  // the server's own).
  ChildResult run(const std::vector<std::string>& args,
                  const std::string& workingDirectory = "") const;

  // `adb connect` to `phone`; fails the test unless the client says
  // "connected to" it.
  void connect(const SimulatedPhone& phone) const;

  // The changes to the environment that point a program's adb at this
  // server: its port and HOME, no ANDROID_SERIAL, no vendor keys.
  std::map<std::string, std::optional<std::string>> environment() const;

  int port() const { return port_; }
  // The folder the client runs in by default, where pulls land.
  const std::string& work() const { return work_.path(); }

 private:
  TempDir home_;
  TempDir work_;
  int port_;
};

// The client's outcome as one text, for failure messages.
std::string describe(const ChildResult& result);

}  // namespace jumpbot::test
