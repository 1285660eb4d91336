// What a debug.log says of the screenshots under review.
#pragma once

// What a debug.log says about the screenshots under review: the last
// coefficient it shows, and for each archived screenshot what the log
// recorded for the cycle that analysed it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace jumpbot::review {

// One outcome of a cycle in the log: a line that the cycle logs for its
// screenshot (a press line or a not-found text), or a crash report (a
// message of several lines: a fault's text, ": " and its trace).
struct CycleEvent {
  std::string time;     // as the line's header shows it
  std::string message;  // a crash report's first line only
  bool crash = false;
};

// The outcomes logged before an archived screenshot was moved: the
// screenshot was analysed by the last cycle that ran before its name's
// time, so its outcome is the last event logged before that second (a
// cycle logs its line at least 1.5 s before the next cycle archives).
struct ArchivedOutcome {
  std::optional<CycleEvent> last;
  std::optional<CycleEvent> previous;  // the event before `last`
};

struct ReviewLog {
  std::optional<double> coefficient;  // the last coefficient line's
  std::map<std::int64_t, ArchivedOutcome> archived;  // by archive time (Unix seconds)
};

// Reads the log at `path` once, from start to end, holding one line at a
// time, and keeps the last coefficient and, for each of `archiveTimes`, the
// last two events logged at a local time before it (see logTimeText).
// An unreadable or missing log gives nothing.
ReviewLog readReviewLog(const std::string& path, const std::vector<std::int64_t>& archiveTimes);

// The local time of the Unix seconds `seconds` as a log line's header shows
// it.
std::string archiveTimeText(std::int64_t seconds);

}  // namespace jumpbot::review
