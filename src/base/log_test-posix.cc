// The log file's lines when writes to it are cut short: a file size limit
// (RLIMIT_FSIZE) makes the system take only part of a write, as a full disk
// does.

#include <gtest/gtest.h>

#include <string>

#include "base/log.h"
#include "platform/fs.h"
#include "testing/environment.h"
#include "testing/files.h"
#include "testing/log.h"

namespace jumpbot {
namespace {

TEST(LogFileTest, TheLineAfterOneCutShortStartsALineOfItsOwn) {
  // Standard output, the first sink, takes every line whatever the limit.
  test::ScopedNullStandardOutput console;
  test::TempDir dir;
  const std::string path = dir.file("debug.log");
  test::writeFile(path, "earlier\n");
  platform::Status status;
  setLogFile(platform::File::openForAppend(path, &status));
  auto logWithRoom = [&](std::int64_t room, const std::string& message) {
    const auto size = static_cast<std::int64_t>(test::readFile(path).size());
    test::ScopedFileSizeLimit limit(size + room);
    logPrint(message);
  };
  logWithRoom(25, "cut after five bytes");  // header and "cut a"
  logWithRoom(0, "refused whole");          // nothing reaches the file
  logWithRoom(1000, "next");                // after a line feed of its own
  logWithRoom(24, "one\ntwo");              // cut just after a line feed
  logWithRoom(1000, "three");               // needs no line feed first
  setLogFile(platform::File());

  EXPECT_EQ(test::withPlainHeaders(test::readFile(path)),
            "earlier\nH cut a\nH next\nH one\nH three\n");
}

}  // namespace
}  // namespace jumpbot
