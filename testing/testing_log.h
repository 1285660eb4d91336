#pragma once

// For tests: capturing what the logger writes to its file sink.

#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "platform/fs.h"
#include "platform/testing.h"

namespace jumpbot::testing {

// Routes the logger's file sink to a fresh temporary file while alive.
class ScopedLogFile {
 public:
  ScopedLogFile() {
    platform::Status status;
    setLogFile(platform::File::openForAppend(path(), 0666, &status));
    EXPECT_TRUE(status.ok()) << status.error;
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

}  // namespace jumpbot::testing
