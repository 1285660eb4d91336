// Internal to the POSIX platform layer: keeping its own descriptors off the standard ones.
#pragma once

// Internal to the POSIX platform layer: keeping the process's own
// descriptors off the standard ones.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace jumpbot::platform {

// Moves the close-on-exec descriptor `fd` above the standard descriptors
// when it took one of them (possible only while one of 0, 1, 2 is closed),
// so that it never stands in for standard input, output or error. Returns
// the descriptor to use, or -1 with errno set; `fd` itself is closed when
// it was moved. A negative `fd` is passed through.
inline int aboveStandardDescriptors(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int code = errno;
  ::close(fd);
  errno = code;
  return moved;
}

}  // namespace jumpbot::platform
