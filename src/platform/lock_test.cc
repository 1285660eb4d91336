/*
 * Checks that a lock file held through one FileLock keeps another thread of the same process
 * waiting until release, and that a failed acquire shows both in its Status and in held().
 */
#include "platform/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "testing/files.h"

namespace jumpbot::platform {
namespace {

TEST(FileLockTest, ASecondHolderWaitsUntilTheFirstLetsGo) {
  test::TempDir dir;
  const std::string path = dir.file("lock");
  test::writeFile(path, "state");
  Status status;
  FileLock first = FileLock::acquire(path, &status);
  ASSERT_TRUE(status.ok()) << status.error();
  ASSERT_TRUE(first.held());
  EXPECT_EQ(test::readFile(path), "state");  // the content is left alone

  std::atomic<bool> acquired{false};
  std::thread second([&] {
    Status secondStatus;
    FileLock lock = FileLock::acquire(path, &secondStatus);
    EXPECT_TRUE(secondStatus.ok()) << secondStatus.error();
    EXPECT_TRUE(lock.held());
    // Set only once acquire has returned, so false means the thread has not got the lock yet.
    acquired = true;
  });
  // Long enough for the thread to reach its wait; it must still be waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Not an ASSERT: returning early would destroy a joinable std::thread, which terminates the
  // whole test program.
  EXPECT_FALSE(acquired);
  EXPECT_TRUE(first.release().ok());
  EXPECT_FALSE(first.held());
  // Must follow the release above, since joining while the first lock is held would wait forever.
  second.join();
  EXPECT_TRUE(acquired);
  EXPECT_TRUE(first.release().ok());  // releasing nothing succeeds
}

TEST(FileLockTest, ALockInAMissingDirectoryFails) {
  test::TempDir dir;
  Status status;
  FileLock lock = FileLock::acquire(dir.file("missing/lock"), &status);
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace jumpbot::platform
