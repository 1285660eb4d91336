// The console on POSIX: whole writes to the standard streams, standard input byte by byte.
#include "platform/console.h"

#include <unistd.h>

#include <cerrno>

#include "platform/error-posix.h"

namespace jumpbot::platform {

namespace {

// Each request is a single system call, repeated only when a signal interrupts it before any byte
// has moved. A short write is not continued: it returns false with part of the bytes already out.
bool writeOnce(int fd, std::string_view bytes) {
  if (bytes.empty()) return true;
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(bytes.size());
}

}  // namespace

bool writeStandardOutput(std::string_view bytes) { return writeOnce(STDOUT_FILENO, bytes); }

bool writeStandardError(std::string_view bytes) { return writeOnce(STDERR_FILENO, bytes); }

InputByte readStandardInputByte() {
  InputByte result;
  unsigned char c;
  ssize_t n;
  do {
    // Asking the descriptor for one byte, with no buffer in between, leaves whatever follows it
    // unread for the next reader.
    n = ::read(STDIN_FILENO, &c, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) {
    result.kind = InputByte::kByte;
    result.byte = c;
  } else if (n == 0) {
    result.kind = InputByte::kEnd;
  } else {
    result.kind = InputByte::kError;
    result.status = errnoStatus("read", "/dev/stdin", errno);
  }
  return result;
}

}  // namespace jumpbot::platform
