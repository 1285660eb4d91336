// The file identity of what is no regular file, on POSIX systems.

#include "platform/fs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testing/files.h"

namespace jumpbot::platform {
namespace {

TEST(FileIdentityTest, AFifoAndADeviceAreIdentifiedButNotRegular) {
  test::TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    FileIdentity identity, again;
    ASSERT_TRUE(fileIdentity(path, &identity).ok()) << path;
    ASSERT_TRUE(fileIdentity(path, &again).ok()) << path;
    EXPECT_FALSE(identity.regular) << path;
    EXPECT_TRUE(sameFile(identity, again)) << path;
  }
}

}  // namespace
}  // namespace jumpbot::platform
