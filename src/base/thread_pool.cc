#include "base/thread_pool.h"

#include <algorithm>
#include <utility>

namespace jumpbot {

WorkerPool::WorkerPool(unsigned threads) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this, i] { work(i); });
}

WorkerPool::~WorkerPool() {
  wait();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

WorkerPool& WorkerPool::shared() {
#ifdef JUMPBOT_RESAMPLE_WORKERS
  // A build that fixes the resampler's threads (the fuzz build: 1) gets
  // that many in all, the caller included.
  static WorkerPool pool(std::max(1u, static_cast<unsigned>(JUMPBOT_RESAMPLE_WORKERS)) - 1);
#else
  // The pipeline's work per row is small next to decoding it: a few
  // workers keep up, and more only cost wake-ups.
  constexpr unsigned kMostThreads = 4;
  static WorkerPool pool(
      std::min(kMostThreads, std::max(1u, std::thread::hardware_concurrency()) - 1));
#endif
  return pool;
}

void WorkerPool::start(std::size_t n, std::function<void(std::size_t, unsigned)> job) {
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    size_ = n;
    next_.store(0, std::memory_order_relaxed);
    finished_ = 0;
    running_ = true;
    ++generation_;
  }
  if (n > 0 && !threads_.empty()) wake_.notify_all();
}

std::size_t WorkerPool::runIndices(unsigned worker) {
  std::size_t ran = 0;
  for (;;) {
    const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
    if (i >= size_) break;
    job_(i, worker);
    ++ran;
  }
  return ran;
}

void WorkerPool::wait() {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
  }
  // Without threads of its own the pool runs the job here. Otherwise the
  // caller leaves it to the workers: it comes here when its own work is
  // done, and taking indices then would only keep it from the next.
  const std::size_t ran = threads_.empty() ? runIndices(threads()) : 0;
  std::unique_lock lock(mutex_);
  finished_ += ran;
  // Every index has returned and no worker still holds the job, so the
  // next start() cannot meet a worker of this one.
  done_.wait(lock, [this] { return finished_ == size_ && active_ == 0; });
  running_ = false;
  job_ = nullptr;
}

void WorkerPool::work(unsigned worker) {
  std::size_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || (running_ && generation_ != seen); });
      if (stop_) return;
      seen = generation_;
      ++active_;
    }
    const std::size_t ran = runIndices(worker);
    std::lock_guard lock(mutex_);
    finished_ += ran;
    --active_;
    if (finished_ == size_ && active_ == 0) done_.notify_all();
  }
}

}  // namespace jumpbot
