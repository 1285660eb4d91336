// Tests of Mutex and ConditionVariable: exclusion, try_lock, hand-overs and waking every waiter.
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace jumpbot::platform {
namespace {

TEST(MutexTest, ExcludesTheOtherThreadsAndCanBeTried) {
  Mutex mutex;
  // A read and a write apart, so that a lost exclusion loses increments.
  long long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        std::lock_guard<Mutex> lock(mutex);
        const long long seen = counter;
        counter = seen + 1;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 80000);

  std::unique_lock<Mutex> held(mutex);
  bool taken = true;
  // Tried from another thread because the mutex is not recursive; the join makes taken readable
  // without a lock.
  std::thread other([&] { taken = mutex.try_lock(); });
  other.join();
  EXPECT_FALSE(taken);
  held.unlock();
  EXPECT_TRUE(mutex.try_lock());
  mutex.unlock();
}

TEST(ConditionVariableTest, HandsValuesOverAndWakesEveryWaiter) {
  Mutex mutex;
  ConditionVariable changed;
  // One value at a time from a producer to a consumer and back.
  int slot = 0;
  long long sum = 0;
  std::thread consumer([&] {
    for (int i = 1; i <= 2000; ++i) {
      std::unique_lock<Mutex> lock(mutex);
      // Zero marks the empty slot, so the values start at 1. Only two threads take part, so
      // notifyOne can reach no wrong waiter.
      changed.wait(lock, [&] { return slot != 0; });
      sum += slot;
      slot = 0;
      changed.notifyOne();
    }
  });
  for (int i = 1; i <= 2000; ++i) {
    std::unique_lock<Mutex> lock(mutex);
    changed.wait(lock, [&] { return slot == 0; });
    slot = i;
    changed.notifyOne();
  }
  consumer.join();
  EXPECT_EQ(sum, 2000LL * 2001 / 2);

  // Every waiter sees one notifyAll.
  bool open = false;
  int waiting = 0;
  int passed = 0;
  std::vector<std::thread> waiters;
  for (int t = 0; t < 4; ++t) {
    waiters.emplace_back([&] {
      std::unique_lock<Mutex> lock(mutex);
      ++waiting;
      // Waiters and the main thread share one variable; notifyOne could wake another waiter and
      // leave the main thread asleep.
      changed.notifyAll();
      changed.wait(lock, [&] { return open; });
      ++passed;
    });
  }
  {
    std::unique_lock<Mutex> lock(mutex);
    // A waiter gives up the mutex only inside its wait, so at a count of 4 all are waiting there.
    changed.wait(lock, [&] { return waiting == 4; });
    open = true;
  }
  changed.notifyAll();
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(passed, 4);
}

}  // namespace
}  // namespace jumpbot::platform
