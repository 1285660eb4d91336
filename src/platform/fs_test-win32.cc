// Tests of opening on Windows: a device or a pipe is no file to read.
#include "platform/fs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace jumpbot::platform {
namespace {

TEST(OpenForReadingTest, ADeviceOrAPipeIsNoFileToReadNorAFileToIdentify) {
  const std::wstring pipeName = L"\\\\.\\pipe\\jumpbot-open-for-reading-test";
  // An instance of the pipe for each of the two opens of its name.
  HANDLE servers[2];
  for (HANDLE& server : servers) {
    server = ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                2, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
  }
  for (const std::string path : {"NUL", "\\\\.\\pipe\\jumpbot-open-for-reading-test"}) {
    Status status;
    const File file = File::openForReading(path, &status);
    EXPECT_FALSE(file.isOpen()) << path;
    EXPECT_EQ(status.error(), "open " + path + ": not a regular file");
    FileIdentity identity;
    ASSERT_TRUE(fileIdentity(path, &identity).ok()) << path;
    EXPECT_FALSE(identity.regular) << path;
    EXPECT_FALSE(sameFile(identity, identity)) << path;
  }
  for (const HANDLE server : servers) ::CloseHandle(server);
}

}  // namespace
}  // namespace jumpbot::platform
