#include "base/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace jumpbot {
namespace {

// Every index of every job runs exactly once, on a worker number the pool
// has, whatever the sizes of the pool and the job (one index included).
TEST(WorkerPoolTest, RunsEachIndexOnceOnAKnownWorker) {
  for (const unsigned threads : {0u, 1u, 3u}) {
    WorkerPool pool(threads);
    for (const std::size_t n :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{1000}}) {
      std::vector<std::atomic<int>> runs(n);
      std::atomic<bool> badWorker{false};
      pool.start(n, [&](std::size_t i, unsigned worker) {
        runs[i].fetch_add(1);
        if (worker > pool.threads()) badWorker = true;
      });
      pool.wait();
      pool.wait();  // a second wait returns at once
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(runs[i].load(), 1) << threads << " threads, job of " << n << ", index " << i;
      }
      EXPECT_FALSE(badWorker);
    }
  }
}

// A job of one index, given to workers that are already asleep, is taken
// by one of them while the caller goes on.
TEST(WorkerPoolTest, SleepingWorkersWakeForAJobOfOne) {
  auto pool = std::make_unique<WorkerPool>(2);
  for (int job = 0; job < 3; ++job) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the workers wait
    std::atomic<int> done{0};
    pool->start(1, [&](std::size_t, unsigned) { done = 1; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done.load() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    if (done.load() == 0) {
      pool.release();  // its wait() would never return
      FAIL() << "no worker took the job";
    }
    pool->wait();
  }
}

}  // namespace
}  // namespace jumpbot
