// The log file's lines when writes to it are cut short: a file size limit
// (RLIMIT_FSIZE) makes the system take only part of a write, as a full disk
// does.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "main/log.h"
#include "main/testing_log.h"
#include "platform/fs.h"
#include "platform/testing.h"

namespace jumpbot {
namespace {

TEST(LogFileTest, TheLineAfterOneCutShortStartsALineOfItsOwn) {
  // Standard output, the first sink, on the null device: it takes every
  // line whatever the limit, which holds only for regular files.
  const int savedOutput = ::dup(STDOUT_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
  // A write beyond the limit fails instead of raising SIGXFSZ.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit unlimited;
  ::getrlimit(RLIMIT_FSIZE, &unlimited);

  testing::TempDir dir;
  const std::string path = dir.file("debug.log");
  testing::writeFile(path, "earlier\n");
  platform::Status status;
  setLogFile(platform::File::openForAppend(path, 0666, &status));
  auto logWithRoom = [&](std::size_t room, const std::string& message) {
    rlimit limit = unlimited;
    limit.rlim_cur = testing::readFile(path).size() + room;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    logPrint(message);
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
  };
  logWithRoom(25, "cut after five bytes");     // header and "cut a"
  logWithRoom(0, "refused whole");             // nothing reaches the file
  logWithRoom(1000, "next");                   // after a line feed of its own
  logWithRoom(24, "one\ntwo");                 // cut just after a line feed
  logWithRoom(1000, "three");                  // needs no line feed first
  const std::string content = testing::readFile(path);
  setLogFile(platform::File());
  ::dup2(savedOutput, STDOUT_FILENO);
  ::close(savedOutput);

  EXPECT_EQ(testing::withPlainHeaders(content), "earlier\nH cut a\nH next\nH one\nH three\n");
}

}  // namespace
}  // namespace jumpbot
