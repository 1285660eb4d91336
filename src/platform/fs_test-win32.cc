// Tests of opening on Windows: a device or a pipe is no file to read.
#include "platform/fs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace jumpbot::platform {
namespace {

TEST(OpenForReadingTest, ADeviceOrAPipeIsNoFileToRead) {
  const std::wstring pipeName = L"\\\\.\\pipe\\jumpbot-open-for-reading-test";
  const HANDLE server = ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  for (const std::string path : {"NUL", "\\\\.\\pipe\\jumpbot-open-for-reading-test"}) {
    Status status;
    const File file = File::openForReading(path, &status);
    EXPECT_FALSE(file.isOpen()) << path;
    EXPECT_EQ(status.error(), "open " + path + ": not a regular file");
  }
  ::CloseHandle(server);
}

}  // namespace
}  // namespace jumpbot::platform
