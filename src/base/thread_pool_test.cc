#include "base/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/fault.h"
#include "testing/proc.h"

namespace jumpbot {
namespace {

// A background job that counts its runs after a pause.
class CountingJob final : public BackgroundJob {
 public:
  explicit CountingJob(std::atomic<int>& runs) : runs_(runs) {}
  void run() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++runs_;
  }

 private:
  std::atomic<int>& runs_;
};

// Every unit of every job runs exactly once, on a worker number the pool
// has, whatever the sizes of the pool and the job (none and one included).
TEST(ThreadPoolTest, RunsEachUnitOnceOnAKnownWorker) {
  for (const unsigned threads : {0u, 1u, 3u}) {
    ThreadPool pool(threads);
    ASSERT_EQ(pool.threads(), threads);
    for (const std::int64_t n : {0, 1, 2, 1000}) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(n));
      std::atomic<bool> badWorker{false};
      runUnits(pool, static_cast<std::size_t>(n), threads, [&](std::size_t i, unsigned worker) {
        runs[i].fetch_add(1);
        if (worker > pool.threads()) badWorker = true;
      });
      for (std::int64_t i = 0; i < n; ++i) {
        ASSERT_EQ(runs[static_cast<std::size_t>(i)].load(), 1)
            << threads << " threads, job of " << n << ", unit " << i;
      }
      EXPECT_FALSE(badWorker);
    }
  }
}

// A background job given to workers that are already asleep is taken by one
// of them while the caller goes on; once every worker holds one, the next
// finds none idle and nothing is started.
TEST(ThreadPoolTest, SleepingWorkersTakeBackgroundJobs) {
  ThreadPool pool(2);
  for (int round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the workers wait
    std::atomic<int> runs{0};
    CountingJob first(runs);
    CountingJob second(runs);
    CountingJob third(runs);
    ASSERT_TRUE(pool.startInBackground(first));
    ASSERT_TRUE(pool.startInBackground(second));
    EXPECT_FALSE(pool.startInBackground(third));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (runs.load() < 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    EXPECT_EQ(runs.load(), 2) << "the workers did not take the jobs on their own";
    pool.wait(first);
    pool.wait(second);
    pool.wait(third);  // never started: at once
    EXPECT_EQ(runs.load(), 2);
  }
}

// A pool whose k-th thread cannot start keeps the k - 1 before it and does
// every job with them, or on the caller alone; without workers nothing
// runs in the background.
TEST(ThreadPoolTest, AThreadThatCannotStartLeavesThePoolWithFewer) {
  for (const unsigned failing : {1u, 2u, 5u}) {
    SCOPED_TRACE("failing at thread " + std::to_string(failing));
    ThreadPool pool(6, failing);
    ASSERT_EQ(pool.threads(), failing - 1);
    std::vector<std::atomic<int>> runs(500);
    std::atomic<bool> badWorker{false};
    runUnits(pool, 500, 6, [&](std::size_t i, unsigned worker) {
      if (worker > pool.threads()) badWorker = true;
      runs[i].fetch_add(1);
    });
    for (const auto& n : runs) ASSERT_EQ(n.load(), 1);
    EXPECT_FALSE(badWorker);
    std::atomic<int> background{0};
    CountingJob job(background);
    EXPECT_EQ(pool.startInBackground(job), failing > 1);
    pool.wait(job);
    EXPECT_EQ(background.load(), failing > 1 ? 1 : 0);
  }
}

// The first exception of a job reaches its caller once, after every
// participant has stopped taking units, wherever it was raised: a Fault as
// it is, anything else as a Fault of the same text. The pool then runs the
// next job as usual.
TEST(ThreadPoolTest, AFailingUnitReachesTheCallerOnceAndThePoolGoesOn) {
  ThreadPool pool(3);
  for (const bool onWorker : {false, true}) {
    for (const bool fault : {false, true}) {
      SCOPED_TRACE(std::string(onWorker ? "on a worker" : "on the caller") +
                   (fault ? ", Fault" : ", runtime_error"));
      std::atomic<int> throws{0};
      std::atomic<bool> returned{false};
      std::atomic<bool> ranAfterReturn{false};
      std::string thrownTrace;
      int caught = 0;
      try {
        runUnits(pool, 400, 3, [&](std::size_t i, unsigned worker) {
          if (returned) ranAfterReturn = true;
          const bool caller = worker == pool.threads();
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          // On the thread asked for; the last unit throws when that thread
          // happened to take none after the first 20 (a busy machine may
          // keep it from running), so that exactly one unit throws.
          if (i >= 20 && (caller != onWorker || i == 399) && throws.fetch_add(1) == 0) {
            if (!fault) throw std::runtime_error("unit failed");
            Fault f("unit failed");
            thrownTrace = f.trace();
            throw f;
          }
        });
      } catch (const Fault& f) {
        returned = true;
        ++caught;
        EXPECT_EQ(f.message(), "unit failed");
        if (fault) {
          EXPECT_EQ(f.trace(), thrownTrace);
        } else {
          // Raised by the waiting caller, so that the trace names its step.
          EXPECT_NE(f.trace().find("ThreadPool::run"), std::string::npos) << f.trace();
        }
      }
      EXPECT_EQ(caught, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_FALSE(ranAfterReturn);
      std::atomic<int> runs{0};
      runUnits(pool, 100, 3, [&](std::size_t, unsigned) { ++runs; });
      EXPECT_EQ(runs.load(), 100);
    }
  }
}

// Destroying a pool runs the background jobs it has promised, even those no
// worker has taken yet, and leaves no thread behind.
TEST(ThreadPoolTest, DestructionRunsQueuedJobsAndLeavesNoThread) {
  const std::optional<std::size_t> before = test::settledThreads();
  std::atomic<int> runs{0};
  CountingJob first(runs);
  CountingJob second(runs);
  {
    ThreadPool pool(4);
    if (before) {
      EXPECT_EQ(test::procEntries("task"), *before + 4);
    }
    ASSERT_TRUE(pool.startInBackground(first));
    ASSERT_TRUE(pool.startInBackground(second));
  }
  EXPECT_EQ(runs.load(), 2);
  if (before) {
    EXPECT_EQ(test::settledThreads(), before);
  }
}

}  // namespace
}  // namespace jumpbot
