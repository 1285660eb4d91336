// Tests of the phone program's command line and of a port it cannot take.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tcp.h"
#include "testing/child.h"
#include "testing/files.h"

namespace jumpbot::sim {
namespace {

// A refused line ends with status 2, an empty standard output and the usage on standard error. The
// cases cover a missing or valueless --port, ports on both sides of the valid range (65536 is one
// past the largest TCP port), a value an option does not know, zero where a count or rate is
// needed, and an option that does not exist.
TEST(PhoneProgramTest, RefusesACommandLineItDoesNotTake) {
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"--storage", "x"},
      {"--port"},
      {"--port", "65536"},
      {"--port", "-1"},
      {"--port", "0", "--shell", "v3"},
      {"--port", "0", "--drop-pull=0"},
      {"--port", "0", "--link", "0"},
      {"--port", "0", "--fast"},
  };
  for (const std::vector<std::string>& args : lines) {
    const test::ChildResult result = test::runChild(PHONE_SIM_PHONE, args);
    std::string line;
    for (const std::string& arg : args) line += " " + arg;
    EXPECT_EQ(result.exitStatus, 2) << line;
    EXPECT_EQ(result.standardOutput, "") << line;
    // Found at position 0, the usage must open standard error, not merely occur in it.
    EXPECT_EQ(result.standardError.rfind("usage: phone --port N", 0), 0u) << result.standardError;
  }
}

// The listener `taken` lives to the end of the test, so its port stays occupied while the phone
// tries to listen there.
TEST(PhoneProgramTest, APortItCannotTakeEndsItWithStatusOne) {
  platform::TcpListener taken;
  ASSERT_TRUE(platform::TcpListener::listenLoopback(0, &taken).ok());
  const std::string port = std::to_string(taken.port());
  test::TempDir storage;
  const test::ChildResult result =
      test::runChild(PHONE_SIM_PHONE, {"--port", port, "--storage", storage.path()});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardOutput, "");
  // Only the prefix with the port is compared; the reason after it is left open.
  EXPECT_EQ(result.standardError.rfind("phone: listen 127.0.0.1:" + port + ": ", 0), 0u)
      << result.standardError;
}

}  // namespace
}  // namespace jumpbot::sim
