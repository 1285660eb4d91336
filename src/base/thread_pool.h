// The program's one thread pool, the jobs it shares out in units, and runUnits.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sync.h"

namespace jumpbot {

// The logical processors the program counts on, at least 1, as the system
// gave them at the first call. A build defining JUMPBOT_RESAMPLE_WORKERS=N
// (the fuzz build: 1) counts N.
unsigned processorCount();

class ThreadPool;

// Work that a ThreadPool shares out in units. Every participant (the thread
// that runs the job, and the pool's workers that join it) repeats: take a
// unit with allocate() under the pool's lock, do it with work() outside
// the lock, in parallel with the others, and record it with done() under
// the lock again. allocate(), done() and ready() must not throw; work() may,
// and the first exception stops the job (see ThreadPool::run).
class PoolJob {
 public:
  // What one participant does next; kind and index are the job's to give.
  struct Unit {
    int kind = 0;
    std::int64_t index = 0;
  };
  enum class Take { kUnit, kNoneReady, kAllDone };

  PoolJob() = default;
  PoolJob(const PoolJob&) = delete;
  PoolJob& operator=(const PoolJob&) = delete;
  virtual ~PoolJob() = default;

  // Under the pool's lock: fills `unit` and says kUnit, or says that no unit
  // is ready now (another participant's unit must be done first) or that
  // every unit is done. `caller`: asked by the thread that runs the job,
  // which alone may be given units that must stay on it.
  virtual Take allocate(Unit* unit, bool caller) = 0;
  // Outside the lock: does `unit` as `worker` (the worker's number, or the
  // pool's threads() for the thread that runs the job).
  virtual void work(const Unit& unit, unsigned worker) = 0;
  // Under the lock: `unit`, given out by allocate(), is done.
  virtual void done(const Unit& unit) { (void)unit; }
  // Under the lock: how many units allocate() would give a worker now; the
  // pool wakes no more sleeping workers than that.
  virtual std::int64_t ready() const = 0;

 private:
  friend class ThreadPool;
  unsigned helpers_ = 0;     // the most workers inside at once
  unsigned inside_ = 0;      // workers inside the job
  unsigned reserved_ = 0;    // a worker promised to a job started in the background
  bool listed_ = false;      // in the pool's list of jobs
  bool stopped_ = false;     // no participant takes another unit
  bool callerWaiting_ = false;
  std::exception_ptr error_;  // the first exception of work()
  platform::ConditionVariable changed_;  // the waiting caller: a unit done, a worker left
};

// A job of one unit that runs run(), for ThreadPool::startInBackground.
class BackgroundJob : public PoolJob {
 public:
  Take allocate(Unit* unit, bool caller) final;
  void work(const Unit& unit, unsigned worker) final;
  // Only the worker promised to the job takes it.
  std::int64_t ready() const final { return 0; }

 protected:
  virtual void run() = 0;

 private:
  bool taken_ = false;  // under the pool's lock
};

// The program's threads: a fixed set of workers, started when the pool is
// made and joined when it is destroyed, that join the jobs handed to the
// pool. A thread that cannot start leaves the pool with the threads it has,
// down to none; a job then runs with fewer helpers, or on its caller alone.
// No exception leaves a worker.
class ThreadPool {
 public:
  // A pool of up to `threads` workers besides the callers; up to
  // `jobHelpers` of them are meant to join one job (see jobHelpers()).
  // `failingStart` > 0 makes the start of worker number `failingStart`
  // (1 is the first) fail as the system's refusal would, for tests.
  explicit ThreadPool(unsigned threads, unsigned failingStart = 0);
  ThreadPool(unsigned threads, unsigned jobHelpers, unsigned failingStart);
  // Lets the jobs started in the background and not yet taken run, then
  // stops and joins every worker. No run() may be going on.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The process's pool, made on first use and kept to the end of the
  // process: min(4, processorCount() - 1) workers for one parallel job and
  // one more for a job in the background (none at all with one processor).
  static ThreadPool& shared();

  // The workers that started.
  unsigned threads() const { return static_cast<unsigned>(threads_.size()); }
  // How many workers are asleep now, waiting for work, and not yet woken:
  // for tests that must start work only once the workers wait for it.
  unsigned sleepingWorkers();
  // How many workers one parallel job should take at most, leaving the
  // rest for work in the background: all of them unless the pool was made
  // with fewer.
  unsigned jobHelpers() const;

  // Runs `job` on the calling thread, joined by up to `helpers` workers
  // that are idle (woken only while more units are ready than workers
  // inside), and returns when allocate() says every unit is done and every
  // worker has left. A job that a participant cannot do alone must not be
  // given: the caller may have to do all of it. When work() throws, no
  // participant takes another unit, and once every worker has left the
  // first exception is raised here: a Fault as it is, any other
  // std::exception as a Fault with its text, raised from here.
  void run(PoolJob& job, unsigned helpers);

  // Starts `job` (whose units a worker can do alone) on an idle worker and
  // returns true; false, starting nothing, when no worker is idle. A job
  // started must be given to wait() before it is destroyed.
  [[nodiscard]] bool startInBackground(PoolJob& job);
  // Waits for a job that startInBackground() started (at once for any other)
  // and raises its first exception as run() does.
  void wait(PoolJob& job);

 private:
  void workerLoop(unsigned worker);
  // Has the calling worker take units of `job` until none is ready.
  void help(std::unique_lock<platform::Mutex>& lock, PoolJob& job, unsigned worker);
  // Does `unit` of `job` outside the lock and records it; false when it
  // threw.
  void doUnit(std::unique_lock<platform::Mutex>& lock, PoolJob& job, const PoolJob::Unit& unit,
              unsigned worker);
  // Wakes sleeping workers while `job` has more units ready than workers
  // inside and on their way. A woken worker counts as on its way from the
  // call on, though it runs only some time later: otherwise every unit made
  // ready meanwhile would wake another.
  void wakeHelpers(PoolJob& job);
  void list(PoolJob& job, unsigned helpers);
  // Waits until no worker is in or promised to `job`, takes it off the
  // list and raises its error.
  void finish(std::unique_lock<platform::Mutex>& lock, PoolJob& job);

  platform::Mutex mutex_;
  platform::ConditionVariable wake_;  // idle workers: a job to join, or the end
  std::vector<PoolJob*> jobs_;    // jobs running, under mutex_
  unsigned idle_ = 0;        // workers in no job
  unsigned sleeping_ = 0;    // of those, waiting on wake_
  unsigned woken_ = 0;       // of those, woken and not yet running
  unsigned reserved_ = 0;    // idle workers promised to background jobs
  bool stop_ = false;
  unsigned jobHelpers_ = 0;
  std::vector<std::thread> threads_;
};

// Runs work(unit, worker) for every unit 0 .. units - 1, each once, on the
// calling thread joined by up to `helpers` idle workers of `pool`
// (ThreadPool::run; `worker` as PoolJob::work has it), the units taken in
// order but done in parallel, and returns once all are done. The first
// exception of work() stops the units not yet taken and is raised here as
// ThreadPool::run raises it.
void runUnits(ThreadPool& pool, std::size_t units, unsigned helpers,
              const std::function<void(std::size_t unit, unsigned worker)>& work);

}  // namespace jumpbot
