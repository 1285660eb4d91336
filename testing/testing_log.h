#pragma once

// For tests: capturing what the logger writes to its file sink.

#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "platform/fs.h"
#include "platform/testing.h"
#include "testing/e2e_support.h"

namespace jumpbot::testing {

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

// `content` with the header of each log line replaced by "H ".
inline std::string withPlainHeaders(const std::string& content) {
  std::string plain;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    end = end == std::string::npos ? content.size() : end + 1;
    const std::string line = content.substr(start, end - start);
    plain += e2e::startsWithHeader(line) ? "H " + line.substr(20) : line;
    start = end;
  }
  return plain;
}

}  // namespace jumpbot::testing
