// Tests of the thread pool: units, background jobs, refused threads, failures, destruction.
#include "base/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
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

// Bounds the tests' waits on other threads: a thread that is merely late
// makes a test wait, and only one that never comes fails it.
constexpr auto kPatience = std::chrono::seconds(60);

// Where background jobs stop until the test lets them go on.
class Gate {
 public:
  // Counts the caller in and waits until the gate is open.
  void pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  // Waits until `n` threads have come to the gate; false when they do not
  // within kPatience.
  bool waitFor(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return arrived_ >= n; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

// A background job that passes `gate`, when it has one, and counts its runs.
class CountingJob final : public BackgroundJob {
 public:
  explicit CountingJob(std::atomic<int>& runs, Gate* gate = nullptr) : runs_(runs), gate_(gate) {}
  void run() override {
    if (gate_ != nullptr) gate_->pass();
    ++runs_;
  }

 private:
  std::atomic<int>& runs_;
  Gate* gate_;
};

// Waits until all `workers` of `pool` are asleep; false when they are not
// within kPatience.
bool waitUntilAsleep(ThreadPool& pool, unsigned workers) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (pool.sleepingWorkers() != workers) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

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
  // The jobs outlive the pool, whose end runs any left.
  std::atomic<int> runs[3] = {0, 0, 0};
  Gate gates[3];
  std::deque<CountingJob> jobs;
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 3; ++k) jobs.emplace_back(runs[round], &gates[round]);
  }
  ThreadPool pool(2);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(waitUntilAsleep(pool, 2));
    CountingJob& first = jobs[static_cast<std::size_t>(round) * 3];
    CountingJob& second = jobs[static_cast<std::size_t>(round) * 3 + 1];
    CountingJob& third = jobs[static_cast<std::size_t>(round) * 3 + 2];
    Gate& gate = gates[round];
    ASSERT_TRUE(pool.startInBackground(first));
    ASSERT_TRUE(pool.startInBackground(second));
    // Both workers are promised or held at the gate.
    EXPECT_FALSE(pool.startInBackground(third));
    const bool taken = gate.waitFor(2);
    gate.open();
    ASSERT_TRUE(taken) << "the workers did not take the jobs on their own";
    pool.wait(first);
    pool.wait(second);
    pool.wait(third);  // never started: at once
    EXPECT_EQ(runs[round].load(), 2);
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
      // The first unit on a thread of the other kind parks: it stays inside
      // the job until the throw, so that the throw always happens with
      // another participant inside. Every other unit before the throw waits
      // for it too, so that plenty of units are left; exactly one unit
      // throws. The parked unit and those taken while the error is on its
      // way to the pool linger a while after it: the caller cannot return
      // before they end, and a pool that let it would be seen here.
      std::mutex mutex;
      std::condition_variable changed;
      bool parked = false;
      bool thrown = false;
      bool patienceRanOut = false;
      std::atomic<int> started{0};
      std::atomic<int> inside{0};
      std::atomic<bool> returned{false};
      std::atomic<bool> ranAfterReturn{false};
      std::string thrownTrace;
      int caught = 0;
      try {
        runUnits(pool, 400, 3, [&](std::size_t, unsigned worker) {
          ++started;
          ++inside;
          if (returned) ranAfterReturn = true;
          const bool thrower = (worker == pool.threads()) != onWorker;
          std::unique_lock lock(mutex);
          if (!thrown && thrower) {
            if (!changed.wait_for(lock, kPatience, [&] { return parked || thrown; })) {
              patienceRanOut = true;
            }
            if (!thrown) {
              thrown = true;
              changed.notify_all();
              lock.unlock();
              --inside;
              if (!fault) throw std::runtime_error("unit failed");
              Fault f("unit failed");
              thrownTrace = f.trace();
              throw f;
            }
          }
          bool linger = thrown;
          if (!thrown) {
            linger = !parked;
            parked = true;
            changed.notify_all();
            if (!changed.wait_for(lock, kPatience, [&] { return thrown; })) patienceRanOut = true;
          }
          if (linger) {
            changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return returned.load(); });
            if (returned) ranAfterReturn = true;
          }
          --inside;
        });
      } catch (const Fault& f) {
        EXPECT_EQ(inside.load(), 0) << "the error came back while units were running";
        {
          std::lock_guard lock(mutex);
          returned = true;
          changed.notify_all();
        }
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
      EXPECT_FALSE(patienceRanOut) << "no participant came to the job";
      EXPECT_FALSE(ranAfterReturn);
      // No participant took more units once the error was known.
      EXPECT_LT(started.load(), 400);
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
    // Promised to sleeping workers, and the pool's end follows at once: the
    // jobs are most often not yet taken by then.
    ASSERT_TRUE(waitUntilAsleep(pool, 4));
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
