// The parts of the file-system layer that are the same on every platform;
// the system calls are in fs-posix.cc and fs-win32.cc.

#include "platform/fs.h"

namespace jumpbot::platform {

bool exists(const std::string& path) {
  const Status status = fileStatus(path);
  return status.ok() || !status.absent();
}

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = kClosed;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    closeQuietly();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = kClosed;
  }
  return *this;
}

File::~File() { closeQuietly(); }

}  // namespace jumpbot::platform
