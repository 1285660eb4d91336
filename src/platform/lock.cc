// The parts of FileLock that are the same on every platform; the system
// calls are in lock-posix.cc and lock-win32.cc.

#include "platform/lock.h"

namespace jumpbot::platform {

FileLock::FileLock(FileLock&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = kNone;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // As in the destructor: a caller that needs the outcome releases first.
    (void)release();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = kNone;
  }
  return *this;
}

// A destructor cannot report: a caller that needs the outcome releases first.
FileLock::~FileLock() { (void)release(); }

}  // namespace jumpbot::platform
