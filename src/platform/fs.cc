// The parts of File that are the same on every platform; the system calls
// are in fs-posix.cc and fs-win32.cc.

#include "platform/fs.h"

namespace jumpbot::platform {

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = kClosed;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = kClosed;
  }
  return *this;
}

File::~File() { close(); }

}  // namespace jumpbot::platform
