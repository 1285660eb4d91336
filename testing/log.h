// Reading what the logger wrote: its file sink captured, log text split into messages.
#pragma once

// Reading what the logger wrote: capturing its file sink in a test, and
// splitting log text into lines and messages.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "platform/fs.h"
#include "testing/files.h"

namespace jumpbot::test {

// Routes the logger's file sink to a fresh temporary file while alive.
class ScopedLogFile {
 public:
  ScopedLogFile() {
    platform::Status status;
    setLogFile(platform::File::openForAppend(path(), &status));
    EXPECT_TRUE(status.ok()) << status.error();
  }
  ~ScopedLogFile() { setLogFile(platform::File()); }
  ScopedLogFile(const ScopedLogFile&) = delete;
  ScopedLogFile& operator=(const ScopedLogFile&) = delete;

  std::string path() const { return dir_.file("debug.log"); }
  // Everything logged since construction.
  std::string content() const { return readFile(path()); }

 private:
  TempDir dir_;
};

// The length of a log line's header, "YYYY/MM/DD hh:mm:ss ".
inline constexpr std::size_t kLogHeaderSize = 20;

// Whether `text` starts with a log line's header: the date and time as
// "YYYY/MM/DD hh:mm:ss" and a space.
bool startsWithHeader(const std::string& text);

// The complete lines of `text`, each without its line feed (a last line
// without one is left out).
std::vector<std::string> linesOf(const std::string& text);

// The messages of every log line in `text`: the header cut off, lines
// without a header (a message's further lines) attached to the one before
// with their line feed; lines before the first header are left out.
std::vector<std::string> logMessages(const std::string& text);

// The number of presses among `messages` (of logMessages): the lines that
// begin with "from:".
int countPresses(const std::vector<std::string>& messages);

// `text` with the header of each log line replaced by "H ", so that tests
// can compare whole log files whatever the time.
std::string withPlainHeaders(const std::string& text);

}  // namespace jumpbot::test
