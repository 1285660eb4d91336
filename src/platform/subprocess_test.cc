// The child runner on every system, against the console's probe program,
// which echoes its input.

#include "platform/subprocess.h"

#include <gtest/gtest.h>

#include <string>

namespace jumpbot::platform {
namespace {

TEST(SubprocessChild, FeedsItsInputAndReadsItsOutputToTheEnd) {
  ChildSetup setup;
  setup.pipeInput = true;
  Child child;
  ASSERT_TRUE(Child::start(CONSOLE_PROBE, {}, setup, &child).ok());
  ASSERT_TRUE(child.writeInput("2.04\n").ok());
  ASSERT_TRUE(child.writeInput(std::string(70000, 'x')).ok());  // more than a pipe holds
  child.closeInput();
  ProcessOutput output;
  bool more = true;
  while (more) ASSERT_TRUE(child.readOutput(-1, &output, &more).ok());
  EXPECT_EQ(output.standardOutput, "2.04\n" + std::string(70000, 'x'));
  EXPECT_EQ(output.standardError, "end of input");
  int exitStatus = -1;
  EXPECT_TRUE(child.wait(&exitStatus).ok());
  EXPECT_EQ(exitStatus, 0);
}

TEST(SubprocessChild, AChildStillWaitingIsKilledAndCanBeWaitedFor) {
  ChildSetup setup;
  setup.pipeInput = true;  // left open: the probe waits for more
  Child child;
  ASSERT_TRUE(Child::start(CONSOLE_PROBE, {}, setup, &child).ok());
  ProcessOutput output;
  bool more = false;
  ASSERT_TRUE(child.readOutput(100, &output, &more).ok());
  EXPECT_TRUE(more);
  EXPECT_EQ(output.standardOutput, "");
  child.kill();
  while (more) ASSERT_TRUE(child.readOutput(-1, &output, &more).ok());
  int exitStatus = 0;
  EXPECT_FALSE(child.wait(&exitStatus).ok());
  EXPECT_NE(exitStatus, 0);
}

TEST(SubprocessChild, AProgramThatIsNotThereDoesNotStart) {
  Child child;
  const Status status = Child::start(CONSOLE_PROBE + std::string(".missing"), {}, {}, &child);
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(child.wait().ok());  // nothing to wait for
}

}  // namespace
}  // namespace jumpbot::platform
