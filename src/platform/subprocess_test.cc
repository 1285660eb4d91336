// The child runner on every system, against the console's probe program,
// which echoes its input.

#include "platform/subprocess.h"

#include <gtest/gtest.h>

#include <string>

namespace jumpbot::platform {
namespace {

// More input than a pipe holds (a few KiB by Windows' default, 64 KiB on
// Linux), so that writing it waits for the child to read. The probe reads
// one byte per call, which Wine makes slow, hence the smaller amount there.
#ifdef _WIN32
constexpr std::size_t kMoreThanAPipeHolds = 16 * 1024;
#else
constexpr std::size_t kMoreThanAPipeHolds = 96 * 1024;
#endif

TEST(SubprocessChild, FeedsItsInputAndReadsItsOutputToTheEnd) {
  ChildSetup setup;
  setup.pipeInput = true;
  Child child;
  ASSERT_TRUE(Child::start(CONSOLE_PROBE, {}, setup, &child).ok());
  ASSERT_TRUE(child.writeInput("2.04\n").ok());
  ASSERT_TRUE(child.writeInput(std::string(kMoreThanAPipeHolds, 'x')).ok());
  child.closeInput();
  ProcessOutput output;
  bool more = true;
  while (more) ASSERT_TRUE(child.readOutput(-1, &output, &more).ok());
  EXPECT_EQ(output.standardOutput, "2.04\n" + std::string(kMoreThanAPipeHolds, 'x'));
  EXPECT_EQ(output.standardError, "end of input");
  int exitStatus = -1;
  EXPECT_TRUE(child.wait(&exitStatus).ok());
  EXPECT_EQ(exitStatus, 0);
}

TEST(SubprocessChild, AProgramThatIsNotThereDoesNotStart) {
  Child child;
  const Status status = Child::start(CONSOLE_PROBE + std::string(".missing"), {}, {}, &child);
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(child.wait().ok());  // nothing to wait for
}

}  // namespace
}  // namespace jumpbot::platform
