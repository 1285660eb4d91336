// The thread pool: workers, jobs and units (see thread_pool.h).
#include "base/thread_pool.h"

#include <algorithm>
#include <system_error>

#include "base/fault.h"

namespace jumpbot {

namespace {

// A job's first exception, raised on the thread that waits for the job: a
// Fault as it is, any other std::exception as a Fault raised here, so that
// its trace names the step that waited.
[[noreturn]] JUMPBOT_NOINLINE void raise(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Fault&) {
    throw;
  } catch (const std::exception& e) {
    throw Fault(e.what());
  }
}

}  // namespace

unsigned processorCount() {
#ifdef JUMPBOT_RESAMPLE_WORKERS
  // A build that fixes the count (the fuzz build: 1, so that every input
  // runs on the thread that fuzzes it).
  return std::max(1u, static_cast<unsigned>(JUMPBOT_RESAMPLE_WORKERS));
#else
  // Counted once: the system reads it from a file on Linux, and the bound
  // and the write of every cycle ask for it.
  static const unsigned count = std::max(1u, std::thread::hardware_concurrency());
  return count;
#endif
}

PoolJob::Take BackgroundJob::allocate(Unit* unit, bool) {
  if (taken_) return Take::kAllDone;
  taken_ = true;
  *unit = {};
  return Take::kUnit;
}

void BackgroundJob::work(const Unit&, unsigned) { run(); }

ThreadPool::ThreadPool(unsigned threads, unsigned failingStart)
    : ThreadPool(threads, threads, failingStart) {}

ThreadPool::ThreadPool(unsigned threads, unsigned jobHelpers, unsigned failingStart)
    : jobHelpers_(jobHelpers) {
  // The workers begin by taking the lock, so they see the pool whole.
  std::lock_guard lock(mutex_);
  try {
    threads_.reserve(threads);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (unsigned i = 0; i < threads; ++i) {
    try {
      if (i + 1 == failingStart) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      threads_.emplace_back([this, i] { workerLoop(i); });
    } catch (const std::exception&) {
      // The system refuses more threads: go on with those started.
      break;
    }
  }
  idle_ = this->threads();
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notifyAll();
  for (std::thread& t : threads_) t.join();
}

ThreadPool& ThreadPool::shared() {
  // The row pipeline's work per row is small next to decoding it: a few
  // helpers keep up, and more only cost wake-ups. The one more worker
  // inflates beside them, or writes a file in the background. Never
  // destroyed, so that no worker is joined while the process ends.
  static constexpr unsigned kMostJobHelpers = 4;
  static ThreadPool* const pool = [] {
    const unsigned processors = processorCount();
    const unsigned helpers = std::min(kMostJobHelpers, processors - 1);
    return new ThreadPool(processors > 1 ? helpers + 1 : 0, helpers, 0);
  }();
  return *pool;
}

unsigned ThreadPool::jobHelpers() const { return std::min(jobHelpers_, threads()); }

unsigned ThreadPool::sleepingWorkers() {
  std::lock_guard lock(mutex_);
  return sleeping_ > woken_ ? sleeping_ - woken_ : 0;
}

void ThreadPool::list(PoolJob& job, unsigned helpers) {
  job.helpers_ = helpers;
  job.inside_ = 0;
  job.reserved_ = 0;
  job.stopped_ = false;
  job.callerWaiting_ = false;
  job.error_ = nullptr;
  jobs_.push_back(&job);
  job.listed_ = true;
}

void ThreadPool::finish(std::unique_lock<platform::Mutex>& lock, PoolJob& job) {
  job.callerWaiting_ = true;
  job.changed_.wait(lock, [&] { return job.inside_ == 0 && job.reserved_ == 0; });
  job.callerWaiting_ = false;
  jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
  job.listed_ = false;
  const std::exception_ptr error = std::move(job.error_);
  job.error_ = nullptr;
  lock.unlock();
  if (error) raise(error);
}

void ThreadPool::run(PoolJob& job, unsigned helpers) {
  std::unique_lock lock(mutex_);
  list(job, std::min(helpers, threads()));
  const unsigned self = threads();
  while (!job.stopped_) {
    PoolJob::Unit unit;
    const PoolJob::Take take = job.allocate(&unit, true);
    if (take == PoolJob::Take::kAllDone) break;
    if (take == PoolJob::Take::kNoneReady) {
      // Some other participant holds the unit that comes first.
      job.callerWaiting_ = true;
      job.changed_.wait(lock);
      job.callerWaiting_ = false;
      continue;
    }
    doUnit(lock, job, unit, self);
  }
  finish(lock, job);
}

bool ThreadPool::startInBackground(PoolJob& job) {
  std::lock_guard lock(mutex_);
  if (stop_ || idle_ <= reserved_) return false;
  list(job, 1);
  job.reserved_ = 1;
  ++reserved_;
  // An idle worker that is awake takes the promised job before it sleeps
  // again; otherwise wake one.
  if (sleeping_ > woken_) {
    ++woken_;
    wake_.notifyOne();
  }
  return true;
}

void ThreadPool::wait(PoolJob& job) {
  std::unique_lock lock(mutex_);
  if (!job.listed_) return;
  finish(lock, job);
}

void ThreadPool::doUnit(std::unique_lock<platform::Mutex>& lock, PoolJob& job,
                        const PoolJob::Unit& unit, unsigned worker) {
  wakeHelpers(job);
  lock.unlock();
  std::exception_ptr error;
  try {
    job.work(unit, worker);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  if (error) {
    if (!job.error_) job.error_ = std::move(error);
    job.stopped_ = true;
  } else {
    job.done(unit);
    wakeHelpers(job);
  }
  if (job.callerWaiting_) job.changed_.notifyOne();
}

void ThreadPool::wakeHelpers(PoolJob& job) {
  while (!job.stopped_ && sleeping_ > woken_ && job.inside_ + woken_ < job.helpers_ &&
         job.ready() > static_cast<std::int64_t>(job.inside_ + woken_)) {
    ++woken_;
    wake_.notifyOne();
  }
}

void ThreadPool::help(std::unique_lock<platform::Mutex>& lock, PoolJob& job, unsigned worker) {
  --idle_;
  ++job.inside_;
  while (!job.stopped_) {
    PoolJob::Unit unit;
    if (job.allocate(&unit, false) != PoolJob::Take::kUnit) break;
    doUnit(lock, job, unit, worker);
  }
  --job.inside_;
  ++idle_;
  if (job.callerWaiting_) job.changed_.notifyOne();
}

namespace {

// The units of runUnits as a job of the pool: unit k is number k.
class UnitsJob final : public PoolJob {
 public:
  UnitsJob(std::size_t units, const std::function<void(std::size_t, unsigned)>& work)
      : units_(units), work_(work) {}

  Take allocate(Unit* unit, bool) override {
    if (next_ < units_) {
      *unit = {0, static_cast<std::int64_t>(next_++)};
      return Take::kUnit;
    }
    return done_ == units_ ? Take::kAllDone : Take::kNoneReady;
  }
  void work(const Unit& unit, unsigned worker) override {
    work_(static_cast<std::size_t>(unit.index), worker);
  }
  void done(const Unit&) override { ++done_; }
  std::int64_t ready() const override { return static_cast<std::int64_t>(units_ - next_); }

 private:
  const std::size_t units_;
  const std::function<void(std::size_t, unsigned)>& work_;
  std::size_t next_ = 0;  // units taken
  std::size_t done_ = 0;  // units done
};

}  // namespace

void runUnits(ThreadPool& pool, std::size_t units, unsigned helpers,
              const std::function<void(std::size_t unit, unsigned worker)>& work) {
  if (units == 0) return;
  UnitsJob job(units, work);
  pool.run(job, helpers);
}

void ThreadPool::workerLoop(unsigned worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    PoolJob* job = nullptr;
    // A job promised to an idle worker first, then one that wants help.
    for (PoolJob* j : jobs_) {
      if (j->reserved_ > 0) {
        --j->reserved_;
        --reserved_;
        job = j;
        break;
      }
    }
    if (job == nullptr && stop_) return;
    if (job == nullptr) {
      for (PoolJob* j : jobs_) {
        if (!j->stopped_ && j->inside_ < j->helpers_ && j->ready() > 0) {
          job = j;
          break;
        }
      }
    }
    if (job != nullptr) {
      help(lock, *job, worker);
      continue;
    }
    ++sleeping_;
    wake_.wait(lock);
    --sleeping_;
    if (woken_ > 0) --woken_;
  }
}

}  // namespace jumpbot
