// The row pipeline's runner: batches of both passes shared over the pool (see row_pipeline.h).
#include "resample/row_pipeline.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace jumpbot {

namespace {

// Source rows per batch of the first pass, and output rows per batch of the
// second: enough work that handing it out costs little, little enough that
// the workers share it evenly.
constexpr std::int64_t kFirstBatchRows = 8;
constexpr std::int64_t kSecondBatchRows = 4;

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

// The pipeline as a job of the pool: which batches are read, ready, taken
// and done. Every member is read and written under the pool's lock; the
// rows themselves are not, since a batch's rows belong to the one thread
// that took it. Reading a batch of source rows is a unit that only the
// caller is given, in order.
class PipelineJob final : public PoolJob {
 public:
  enum Kind { kRead, kFirst, kSecond };

  PipelineJob(const RowPipeline& pipeline, bool alone)
      : p_(pipeline),
        alone_(alone),
        outputRows_(static_cast<std::int64_t>(pipeline.windowBegin.size())),
        firstBatches_((pipeline.sourceRows + kFirstBatchRows - 1) / kFirstBatchRows),
        secondBatches_((outputRows_ + kSecondBatchRows - 1) / kSecondBatchRows),
        read_(pipeline.read ? 0 : pipeline.sourceRows),
        nextRead_(pipeline.read ? 0 : firstBatches_),
        firstDone_(firstBatches_),
        secondDone_(secondBatches_) {}

  Take allocate(Unit* unit, bool caller) override {
    if (done()) return Take::kAllDone;
    // The caller reads while the read ring has room, and filters when it
    // is full or every row is read, rather than wait for a worker to wake.
    // Alone, it filters whatever is ready before it reads on.
    const bool mayRead = caller && nextRead_ < firstBatches_ && readFits();
    if (mayRead && !(alone_ && ready() > 0)) {
      *unit = {kRead, nextRead_++};
      return Take::kUnit;
    }
    if (nextFirst_ < firstReady()) {
      *unit = {kFirst, nextFirst_++};
      return Take::kUnit;
    }
    if (nextSecond_ < secondReady_) {
      *unit = {kSecond, nextSecond_++};
      return Take::kUnit;
    }
    if (mayRead) {
      *unit = {kRead, nextRead_++};
      return Take::kUnit;
    }
    return Take::kNoneReady;
  }

  void work(const Unit& unit, unsigned worker) override {
    if (unit.kind == kRead) {
      const std::int64_t begin = unit.index * kFirstBatchRows;
      const std::int64_t end = std::min(begin + kFirstBatchRows, p_.sourceRows);
      for (std::int64_t row = begin; row < end; ++row) p_.read(row);
    } else if (unit.kind == kFirst) {
      const std::int64_t begin = unit.index * kFirstBatchRows;
      p_.first(begin, std::min(begin + kFirstBatchRows, p_.sourceRows), worker);
    } else {
      const std::int64_t begin = unit.index * kSecondBatchRows;
      p_.second(begin, std::min(begin + kSecondBatchRows, outputRows_), worker);
    }
  }

  void done(const Unit& unit) override {
    if (unit.kind == kRead) {
      read_ = std::min((unit.index + 1) * kFirstBatchRows, p_.sourceRows);
    } else if (unit.kind == kFirst) {
      firstDone_.mark(unit.index);
      const std::int64_t filtered = this->filtered();
      while (secondReady_ < secondBatches_ &&
             p_.windowEnd[static_cast<std::size_t>(
                 std::min((secondReady_ + 1) * kSecondBatchRows, outputRows_) - 1)] <= filtered) {
        ++secondReady_;
      }
    } else {
      secondDone_.mark(unit.index);
    }
  }

  // Batches of filtering ready and not taken.
  std::int64_t ready() const override {
    return std::max<std::int64_t>(0, firstReady() - nextFirst_) + (secondReady_ - nextSecond_);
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

  // The next batch to read has room: row r goes where row r - readRing was,
  // which must be filtered.
  bool readFits() const {
    const std::int64_t end = std::min((nextRead_ + 1) * kFirstBatchRows, p_.sourceRows);
    return end <= filtered() + p_.readRing;
  }

  // The source batches before this one may be taken: their rows are read,
  // and their filtered rows go where no output row still to be made reads.
  std::int64_t firstReady() const {
    const std::int64_t readBatches =
        read_ == p_.sourceRows ? firstBatches_ : read_ / kFirstBatchRows;
    const std::int64_t made = this->made();
    if (made == outputRows_) return readBatches;
    // Row r goes where row r - filteredRing was; output rows from `made` on
    // read no row before windowBegin[made], and the rows of its batch
    // before it are kept too, since a row may stand for one of them.
    const std::int64_t firstKept =
        p_.windowBegin[static_cast<std::size_t>(made)] / kFirstBatchRows * kFirstBatchRows;
    const std::int64_t limit = firstKept + p_.filteredRing;
    const std::int64_t fitting = limit >= p_.sourceRows ? firstBatches_ : limit / kFirstBatchRows;
    return std::min(readBatches, fitting);
  }

  const RowPipeline& p_;
  const bool alone_;
  const std::int64_t outputRows_;
  const std::int64_t firstBatches_;
  const std::int64_t secondBatches_;

  std::int64_t read_ = 0;             // source rows read
  std::int64_t nextRead_ = 0;         // source batches given to be read
  std::int64_t nextFirst_ = 0;        // source batches taken
  std::int64_t nextSecond_ = 0;       // output batches taken
  std::int64_t secondReady_ = 0;      // output batches whose windows are filtered
  DoneBatches firstDone_;             // source batches
  DoneBatches secondDone_;            // output batches
};

}  // namespace

std::int64_t smallestFilteredRing(std::span<const std::int64_t> windowBegin,
                                  std::span<const std::int64_t> windowEnd) {
  // With fewer, the next source batch may have no room while the next output
  // batch still waits for it: it needs the batch that holds the last row of
  // the widest span, and the rows kept reach back to the start of the batch
  // that holds the first.
  std::int64_t widest = 0;
  const auto rows = static_cast<std::int64_t>(windowBegin.size());
  for (std::int64_t first = 0; first < rows; first += kSecondBatchRows) {
    const std::int64_t last = std::min(first + kSecondBatchRows, rows) - 1;
    widest = std::max(widest, windowEnd[static_cast<std::size_t>(last)] -
                                  windowBegin[static_cast<std::size_t>(first)]);
  }
  return widest + 2 * kFirstBatchRows;
}

void runRowPipeline(const RowPipeline& pipeline, ThreadPool& pool, unsigned helpers) {
  PipelineJob job(pipeline, helpers == 0 || pool.threads() == 0);
  pool.run(job, helpers);
}

}  // namespace jumpbot
