// Reading debug.log for the review: the coefficient, and each archived screenshot's outcome.
#include "review_log.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/log.h"
#include "locate/locate.h"
#include "locate/press.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace jumpbot::review {

namespace {

// The log is read in pieces of this size; of a line, no more than
// kKeptLineBytes are kept (a cycle's lines and a fault's text are far
// shorter).
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
constexpr std::size_t kKeptLineBytes = 4096;

// Collects the events in the order of the log.
class EventCollector {
 public:
  explicit EventCollector(const std::vector<std::int64_t>& archiveTimes) {
    for (const std::int64_t t : archiveTimes) bounds_.push_back({archiveTimeText(t), t});
    std::sort(bounds_.begin(), bounds_.end());
    buckets_.resize(bounds_.size());
  }

  // One line of the log, without its line feed.
  void line(std::string_view text) {
    const std::optional<LogLine> split = splitLogLine(text);
    if (!split) {
      // A further line of the pending message: a fault's trace.
      if (pending_) pendingLines_ += 1;
      return;
    }
    flush();
    if (const std::optional<double> ratio = coefficientOfLine(split->message)) {
      coefficient_ = *ratio;
      return;
    }
    pending_ = CycleEvent{std::string(split->time), std::string(split->message), false};
    pendingLines_ = 1;
  }

  ReviewLog finish() {
    flush();
    ReviewLog log;
    log.coefficient = coefficient_;
    for (std::size_t i = 0; i < bounds_.size(); ++i) {
      // The two latest events, by their place in the log, of every bucket
      // up to this bound: those logged before its time.
      std::vector<const Indexed*> latest;
      for (std::size_t j = 0; j <= i; ++j) {
        for (const Indexed& e : buckets_[j]) latest.push_back(&e);
      }
      std::sort(latest.begin(), latest.end(),
                [](const Indexed* a, const Indexed* b) { return a->index > b->index; });
      ArchivedOutcome& outcome = log.archived[bounds_[i].second];
      if (latest.size() > 0) outcome.last = latest[0]->event;
      if (latest.size() > 1) outcome.previous = latest[1]->event;
    }
    return log;
  }

 private:
  struct Indexed {
    std::int64_t index = 0;
    CycleEvent event;
  };

  // Files the pending message as an event when it is one.
  void flush() {
    if (!pending_) return;
    CycleEvent event = std::move(*pending_);
    pending_.reset();
    event.crash = pendingLines_ > 1;
    if (!event.crash && !isJumpLine(event.message)) return;
    // The first bound later than the event's time: the event was logged
    // before that archive and every later one.
    const auto at = std::upper_bound(
        bounds_.begin(), bounds_.end(), event.time,
        [](const std::string& time, const auto& bound) { return time < bound.first; });
    if (at == bounds_.end()) return;
    std::vector<Indexed>& bucket = buckets_[static_cast<std::size_t>(at - bounds_.begin())];
    bucket.push_back({next_++, std::move(event)});
    if (bucket.size() > 2) bucket.erase(bucket.begin());
  }

  std::vector<std::pair<std::string, std::int64_t>> bounds_;  // time text, Unix seconds
  std::vector<std::vector<Indexed>> buckets_;  // the last two events before each bound
  std::optional<CycleEvent> pending_;
  int pendingLines_ = 0;
  std::int64_t next_ = 0;
  std::optional<double> coefficient_;
};

}  // namespace

std::string archiveTimeText(std::int64_t seconds) {
  return logTimeText(platform::localTimeOf(seconds));
}

ReviewLog readReviewLog(const std::string& path, const std::vector<std::int64_t>& archiveTimes) {
  EventCollector events(archiveTimes);
  platform::Status status;
  platform::File file = platform::File::openForReading(path, &status);
  if (!file.isOpen()) return events.finish();
  std::string line;
  for (;;) {
    std::vector<unsigned char> piece;
    if (!file.readToEnd(&piece, kPieceBytes - 1).ok() || piece.empty()) break;
    for (const unsigned char c : piece) {
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        events.line(line);
        line.clear();
      } else if (line.size() < kKeptLineBytes) {
        line += static_cast<char>(c);
      }
    }
  }
  // A last line without its line feed was cut short while it was written
  // and is left out.
  return events.finish();
}

}  // namespace jumpbot::review
