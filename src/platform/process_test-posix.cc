// An interrupt ends the process with status 2 and removes the file named
// for it, in a child process of its own.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/process.h"
#include "testing/files.h"

namespace jumpbot::platform {
namespace {

// The exit status of a child that prepares the process, names `named` for
// removal (after `first`, when given) and interrupts itself; -1 when it
// ended otherwise.
int interruptedChild(const std::string& first, const std::string& named) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    initializeProcess();
    if (!first.empty()) removeOnInterrupt(first);
    removeOnInterrupt(named);
    ::raise(SIGINT);
    ::_exit(99);  // not reached: the interrupt ends the process
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InterruptTest, EndsWithStatusTwoAndRemovesTheFileNamedLast) {
  test::TempDir dir;
  const std::string kept = dir.file("kept.tmp");
  const std::string removed = dir.file("removed.tmp");
  test::writeFile(kept, "x");
  test::writeFile(removed, "x");
  EXPECT_EQ(interruptedChild(kept, removed), 2);
  EXPECT_FALSE(test::isRegularFile(removed));
  EXPECT_TRUE(test::isRegularFile(kept));

  // An empty path names none; a file already gone is no failure.
  EXPECT_EQ(interruptedChild(kept, ""), 2);
  EXPECT_TRUE(test::isRegularFile(kept));
  EXPECT_EQ(interruptedChild("", removed), 2);
}

}  // namespace
}  // namespace jumpbot::platform
