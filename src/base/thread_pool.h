#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace jumpbot {

// A fixed set of worker threads that run one job at a time: a job is a
// function called once for each index 0 .. n - 1, in any order and on any
// worker, with the number of the worker that runs it (0 .. threads() - 1
// for the pool's threads, threads() for the caller), so that each can keep
// scratch space of its own. The caller starts a job, does other work
// meanwhile, and waits for it; a pool without threads runs the whole job on
// the caller as it waits. The threads live as long as the pool and are
// joined when it is destroyed.
class WorkerPool {
 public:
  // A pool of `threads` workers besides the caller.
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The process's shared pool: one worker less than the logical
  // processors (the caller is the last), at most four, made on first use
  // and kept to the end of the process. A build defining
  // JUMPBOT_RESAMPLE_WORKERS=N has N - 1 (N threads in all).
  static WorkerPool& shared();

  unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

  // Starts `job` for the indices 0 .. n - 1. No other job may be running:
  // wait() for it first. `job` must not throw.
  void start(std::size_t n, std::function<void(std::size_t, unsigned)> job);

  // Waits until every index of the current job has returned; a pool
  // without threads runs them all here. At once when no job runs.
  void wait();

 private:
  void work(unsigned worker);
  // Runs indices of the current job as `worker` while any is left; how
  // many it ran.
  std::size_t runIndices(unsigned worker);

  std::mutex mutex_;
  std::condition_variable wake_;   // workers: a new job or the end
  std::condition_variable done_;   // the caller: every index returned
  std::function<void(std::size_t, unsigned)> job_;
  std::size_t size_ = 0;
  std::atomic<std::size_t> next_{0};
  std::size_t finished_ = 0;      // indices returned, under mutex_
  std::size_t generation_ = 0;    // jobs started, under mutex_
  unsigned active_ = 0;           // workers holding the current job, under mutex_
  bool running_ = false;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace jumpbot
