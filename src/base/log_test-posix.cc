// The log file's lines when writes to it are cut short: a file size limit
// (RLIMIT_FSIZE) makes the system take only part of a write, as a full disk
// does.

#include <gtest/gtest.h>

#include <string>

#include "base/log.h"
#include "platform/fs.h"
#include "platform/testing.h"
#include "testing/testing_log.h"

namespace jumpbot {
namespace {

TEST(LogFileTest, TheLineAfterOneCutShortStartsALineOfItsOwn) {
  // Standard output, the first sink, takes every line whatever the limit.
  testing::ScopedNullStandardOutput console;
  testing::TempDir dir;
  const std::string path = dir.file("debug.log");
  testing::writeFile(path, "earlier\n");
  platform::Status status;
  setLogFile(platform::File::openForAppend(path, &status));
  auto logWithRoom = [&](std::int64_t room, const std::string& message) {
    const auto size = static_cast<std::int64_t>(testing::readFile(path).size());
    testing::ScopedFileSizeLimit limit(size + room);
    logPrint(message);
  };
  logWithRoom(25, "cut after five bytes");  // header and "cut a"
  logWithRoom(0, "refused whole");          // nothing reaches the file
  logWithRoom(1000, "next");                // after a line feed of its own
  logWithRoom(24, "one\ntwo");              // cut just after a line feed
  logWithRoom(1000, "three");               // needs no line feed first
  setLogFile(platform::File());

  EXPECT_EQ(testing::withPlainHeaders(testing::readFile(path)),
            "earlier\nH cut a\nH next\nH one\nH three\n");
}

}  // namespace
}  // namespace jumpbot
