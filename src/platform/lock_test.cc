// Tests of the file lock: a second holder waits for the first, a missing directory fails.
#include "platform/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

  // The second holder says when it finds the lock taken and begins to wait,
  // and whether the first had let go by the time it got the lock.
  std::mutex mutex;
  std::condition_variable changed;
  bool waiting = false;
  bool acquired = false;
  std::atomic<bool> released{false};
  bool releasedFirst = false;
  std::thread second([&] {
    Status secondStatus;
    FileLock lock = FileLock::acquire(path, &secondStatus, [&] {
      std::lock_guard guard(mutex);
      waiting = true;
      changed.notify_all();
    });
    EXPECT_TRUE(secondStatus.ok()) << secondStatus.error();
    EXPECT_TRUE(lock.held());
    std::lock_guard guard(mutex);
    releasedFirst = released;
    acquired = true;
    changed.notify_all();
  });
  {
    // However late the thread is, it either waits or, wrongly, gets the
    // lock; the bound only turns a hang into a failure.
    std::unique_lock guard(mutex);
    changed.wait_for(guard, std::chrono::seconds(60), [&] { return waiting || acquired; });
    EXPECT_TRUE(waiting) << "the second holder did not find the lock taken";
    EXPECT_FALSE(acquired);
  }
  released = true;
  EXPECT_TRUE(first.release().ok());
  EXPECT_FALSE(first.held());
  second.join();
  EXPECT_TRUE(acquired);
  EXPECT_TRUE(releasedFirst) << "the second holder got the lock before the first let go";
  EXPECT_TRUE(first.release().ok());  // releasing nothing succeeds

  // A free lock is taken without a wait.
  bool waited = false;
  FileLock again = FileLock::acquire(path, &status, [&] { waited = true; });
  EXPECT_TRUE(again.held());
  EXPECT_FALSE(waited);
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
