// The simulated phone's state directory, which every call of the simulator holds.
#pragma once

// The simulated phone's state directory. Every call of the simulator opens
// it, holds its lock for the whole call and keeps everything that must
// outlive the call in it:
//
//   lock          held by the call that is running; others wait for it
//   calls.log     one line per call: time, arguments, exit status
//   game.txt      the game as saved after every change
//   counters.txt  how many calls each command has had
//   sdcard/       the phone's storage, "/sdcard/<name>" is sdcard/<name>
//   frames/       a thumbnail of each captured frame, 000001.png onwards
//   marks.txt     where each press came down, by frame
//   replay.png    the contact sheet of the game, once it is over
//
// Files that a reader may see are replaced whole (a temporary file renamed
// over the old one), so an interrupted call leaves the old content or the
// new one, never a part.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "platform/lock.h"

namespace jumpbot::sim {

inline constexpr std::string_view kLockFile = "lock";
inline constexpr std::string_view kCallLogFile = "calls.log";
inline constexpr std::string_view kGameFile = "game.txt";
inline constexpr std::string_view kCountersFile = "counters.txt";
inline constexpr std::string_view kSdcardDir = "sdcard";
inline constexpr std::string_view kFramesDir = "frames";
inline constexpr std::string_view kMarksFile = "marks.txt";
inline constexpr std::string_view kReplayFile = "replay.png";

// An open state directory whose lock this process holds until the object is
// destroyed.
class SimHome {
 public:
  // Creates `root` with its missing parents and its sdcard and frames
  // folders, after waiting for and taking the lock in it. Raises a Fault with
  // the system's error when any of that fails.
  static SimHome open(const std::string& root);

  const std::string& root() const { return root_; }
  // root() + "/" + name.
  std::string path(std::string_view name) const;

 private:
  SimHome(std::string root, platform::FileLock lock)
      : root_(std::move(root)), lock_(std::move(lock)) {}

  std::string root_;
  platform::FileLock lock_;
};

// The whole content of the file at `path`; nullopt when nothing is there.
// Raises a Fault with the system's error for any other failure.
std::optional<std::string> readFileIfPresent(const std::string& path);

// The lines of `text`, the content of the file at `path`, each without its
// line feed. Raises a Fault naming `path` when the last line has no line
// feed (a file cut short).
std::vector<std::string_view> completeLines(std::string_view text, const std::string& path);

// Replaces the file at `path` (created 0644 when missing) with what `write`
// puts into a new file: that goes to a temporary file beside it, which is
// renamed over `path` once `write` gave true and the file is closed. Raises a
// Fault when any step fails, after removing the temporary file; `path` is
// then unchanged.
void replaceFile(const std::string& path, const std::function<bool(platform::File&)>& write);

// replaceFile with `bytes` as the new content.
void replaceFile(const std::string& path, std::string_view bytes);

// The call log's line for a call made at `unixMilliseconds` with `args`
// (after the program name) that ended with `exitStatus`: the time, each
// argument and the status, separated by tabs, ending with a line feed. In an
// argument a backslash, tab, line feed and carriage return are written as
// \\, \t, \n and \r, so that every call is one line and the fields split at
// tabs.
std::string callLogLine(std::int64_t unixMilliseconds, const std::vector<std::string>& args,
                        int exitStatus);

// Appends callLogLine(...) to the home's call log in one write. Raises a
// Fault with the system's error when that fails.
void appendCallLog(const SimHome& home, std::int64_t unixMilliseconds,
                   const std::vector<std::string>& args, int exitStatus);

}  // namespace jumpbot::sim
