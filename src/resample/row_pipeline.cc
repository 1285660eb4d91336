#include "resample/row_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <limits>
#include <mutex>
#include <vector>

namespace jumpbot {

namespace {

// Source rows per batch of the first pass, and output rows per batch of the
// second: enough work that handing it out costs little, little enough that
// the workers share it evenly.
constexpr std::int64_t kFirstBatchRows = 8;
constexpr std::int64_t kSecondBatchRows = 4;

// A batch of work: the first pass of source batch `batch`, or the second
// pass of output batch `batch`.
struct Task {
  enum Kind { kNone, kFirst, kSecond } kind = kNone;
  std::int64_t batch = 0;
};

// Batches done out of order, and how many are done from the first on.
struct DoneBatches {
  explicit DoneBatches(std::int64_t batches) : done(static_cast<std::size_t>(batches)) {}

  void mark(std::int64_t batch) {
    done[static_cast<std::size_t>(batch)] = true;
    while (leading < static_cast<std::int64_t>(done.size()) &&
           done[static_cast<std::size_t>(leading)]) {
      ++leading;
    }
  }

  std::vector<bool> done;
  std::int64_t leading = 0;
};

// Which batches are ready, taken and done, and who sleeps. Every member is
// read and written under mutex_; the rows themselves are not, since a
// batch's rows belong to the one thread that took it.
class Schedule {
 public:
  Schedule(const RowPipeline& pipeline, unsigned workers)
      : p_(pipeline),
        workers_(workers),
        outputRows_(static_cast<std::int64_t>(pipeline.windowBegin.size())),
        firstBatches_((pipeline.sourceRows + kFirstBatchRows - 1) / kFirstBatchRows),
        secondBatches_((outputRows_ + kSecondBatchRows - 1) / kSecondBatchRows),
        firstDone_(firstBatches_),
        secondDone_(secondBatches_) {}

  // On the caller: reads every source row, waiting (and filtering) when the
  // read ring is full, then filters alongside the workers until every output
  // row is made. `always` (no workers): filters whatever is ready after each
  // batch read.
  void readAndFinish(unsigned slot, bool always) {
    for (std::int64_t batch = 0; batch < firstBatches_; ++batch) {
      const std::int64_t begin = batch * kFirstBatchRows;
      const std::int64_t end = std::min(begin + kFirstBatchRows, p_.sourceRows);
      {
        std::unique_lock lock(mutex_);
        // Row r goes where row r - readRing was, which must be filtered.
        while (end > filtered() + p_.readRing) {
          if (!runOne(lock, slot)) waitAsCaller(lock);
        }
      }
      for (std::int64_t row = begin; row < end; ++row) p_.read(row);
      std::unique_lock lock(mutex_);
      read_ = end;
      if (always) {
        while (runOne(lock, slot)) {
        }
      } else {
        wakeWorkerIfBehind();
      }
    }
    std::unique_lock lock(mutex_);
    while (!done()) {
      if (!runOne(lock, slot)) waitAsCaller(lock);
    }
  }

  // On a worker: filters batches as they become ready until every output row
  // is made or stop() is called, sleeping while none is ready.
  void work(unsigned worker) {
    std::unique_lock lock(mutex_);
    while (!stopped_ && !done()) {
      if (runOne(lock, worker)) continue;
      ++sleeping_;
      workersWake_.wait(lock);
      --sleeping_;
      if (woken_ > 0) --woken_;
    }
  }

  // Makes every worker leave work() after the batch it runs.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    workersWake_.notify_all();
  }

 private:
  // Source rows whose first pass is done, from the top.
  std::int64_t filtered() const {
    return std::min(firstDone_.leading * kFirstBatchRows, p_.sourceRows);
  }

  // Output rows made, from the top.
  std::int64_t made() const { return std::min(secondDone_.leading * kSecondBatchRows, outputRows_); }

  bool done() const {
    return firstDone_.leading == firstBatches_ && secondDone_.leading == secondBatches_;
  }

  // The source batches before this one may be taken: their rows are read,
  // and their filtered rows go where no output row still to be made reads.
  std::int64_t firstReady() const {
    const std::int64_t readBatches =
        read_ == p_.sourceRows ? firstBatches_ : read_ / kFirstBatchRows;
    const std::int64_t made = this->made();
    if (made == outputRows_) return readBatches;
    // Row r goes where row r - filteredRing was; output rows from `made` on
    // read no row before windowBegin[made].
    const std::int64_t limit = p_.windowBegin[static_cast<std::size_t>(made)] + p_.filteredRing;
    const std::int64_t fitting = limit >= p_.sourceRows ? firstBatches_ : limit / kFirstBatchRows;
    return std::min(readBatches, fitting);
  }

  // Batches ready and not taken.
  std::int64_t pending() const {
    return std::max<std::int64_t>(0, firstReady() - nextFirst_) + (secondReady_ - nextSecond_);
  }

  Task take() {
    if (nextFirst_ < firstReady()) return {Task::kFirst, nextFirst_++};
    if (nextSecond_ < secondReady_) return {Task::kSecond, nextSecond_++};
    return {};
  }

  // Takes a ready batch and runs it outside the lock; false when none is
  // ready.
  bool runOne(std::unique_lock<std::mutex>& lock, unsigned worker) {
    const Task task = take();
    if (task.kind == Task::kNone) return false;
    // More ready work than the threads already awake will take: wake one
    // more, so that ready work does not wait for this batch to end.
    wakeWorkerIfBehind();
    lock.unlock();
    if (task.kind == Task::kFirst) {
      const std::int64_t begin = task.batch * kFirstBatchRows;
      p_.first(begin, std::min(begin + kFirstBatchRows, p_.sourceRows), worker);
    } else {
      const std::int64_t begin = task.batch * kSecondBatchRows;
      p_.second(begin, std::min(begin + kSecondBatchRows, outputRows_), worker);
    }
    lock.lock();
    finish(task);
    return true;
  }

  // Records `task` done and wakes whoever it may let go on.
  void finish(Task task) {
    if (task.kind == Task::kFirst) {
      firstDone_.mark(task.batch);
      const std::int64_t filtered = this->filtered();
      while (secondReady_ < secondBatches_ &&
             p_.windowEnd[static_cast<std::size_t>(
                 std::min((secondReady_ + 1) * kSecondBatchRows, outputRows_) - 1)] <= filtered) {
        ++secondReady_;
      }
    } else {
      secondDone_.mark(task.batch);
    }
    if (done()) {
      workersWake_.notify_all();
      callerWake_.notify_one();
      return;
    }
    wakeWorkerIfBehind();
    if (callerWaiting_) callerWake_.notify_one();
  }

  // Wakes one more worker when more batches are ready than the workers
  // awake, or already woken, will take. A woken worker counts as awake from
  // the call on, though it runs only some time later: otherwise every batch
  // ready meanwhile would wake another.
  void wakeWorkerIfBehind() {
    const unsigned awake = workers_ - sleeping_ + woken_;
    if (sleeping_ > woken_ && pending() > static_cast<std::int64_t>(awake)) {
      ++woken_;
      workersWake_.notify_one();
    }
  }

  void waitAsCaller(std::unique_lock<std::mutex>& lock) {
    callerWaiting_ = true;
    callerWake_.wait(lock);
    callerWaiting_ = false;
  }

  const RowPipeline& p_;
  const unsigned workers_;
  const std::int64_t outputRows_;
  const std::int64_t firstBatches_;
  const std::int64_t secondBatches_;

  std::mutex mutex_;
  std::condition_variable workersWake_;
  std::condition_variable callerWake_;
  std::int64_t read_ = 0;             // source rows read
  std::int64_t nextFirst_ = 0;        // source batches taken
  std::int64_t nextSecond_ = 0;       // output batches taken
  std::int64_t secondReady_ = 0;      // output batches whose windows are filtered
  DoneBatches firstDone_;             // source batches
  DoneBatches secondDone_;            // output batches
  unsigned sleeping_ = 0;  // workers waiting in work()
  unsigned woken_ = 0;     // of those, woken and not yet running
  bool callerWaiting_ = false;
  bool stopped_ = false;
};

}  // namespace

std::int64_t smallestFilteredRing(std::span<const std::int64_t> windowBegin,
                                  std::span<const std::int64_t> windowEnd) {
  // With fewer, the next source batch may have no room while the next output
  // batch still waits for it.
  std::int64_t widest = 0;
  const auto rows = static_cast<std::int64_t>(windowBegin.size());
  for (std::int64_t first = 0; first < rows; first += kSecondBatchRows) {
    const std::int64_t last = std::min(first + kSecondBatchRows, rows) - 1;
    widest = std::max(widest, windowEnd[static_cast<std::size_t>(last)] -
                                  windowBegin[static_cast<std::size_t>(first)]);
  }
  return widest + kFirstBatchRows;
}

void runRowPipeline(const RowPipeline& pipeline, WorkerPool& pool) {
  Schedule schedule(pipeline, pool.threads());
  if (pool.threads() == 0) {
    schedule.readAndFinish(0, true);
    return;
  }
  pool.start(pool.threads(), [&schedule](std::size_t, unsigned worker) { schedule.work(worker); });
  // Also when `read` throws: no worker may outlive the rows it filters.
  struct Stop {
    Schedule& schedule;
    WorkerPool& pool;
    ~Stop() {
      schedule.stop();
      pool.wait();
    }
  } stop{schedule, pool};
  schedule.readAndFinish(pool.threads(), false);
}

}  // namespace jumpbot
