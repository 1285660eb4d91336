// FileLock: an exclusive advisory lock on a file, for processes that take turns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/status.h"

namespace jumpbot::platform {

// An exclusive advisory lock on a file, for processes that take turns with
// shared state on disk. Every process that asks for the lock on the same
// file waits until the one holding it lets go; two FileLock objects of one
// process exclude each other too. The lock is given back when the object is
// destroyed or release() is called, and by the system when the process ends
// in any way, so a crashed holder never leaves it taken. Advisory: it keeps
// out only those who ask for it. The file's handle is not inherited by
// child processes.
class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Opens `path` (created as File::openForAppend creates it when missing,
  // its content left alone) and waits as long as it takes until this object holds the lock.
  // On failure the result holds nothing and *status tells why. When someone
  // else holds the lock, `whenWaiting` (if given) is called once on this
  // thread just before the wait begins, so that a test can tell a waiter
  // from a thread that has not got that far; it must not throw, and it is
  // never called when the lock is free.
  static FileLock acquire(const std::string& path, Status* status,
                          const std::function<void()>& whenWaiting = {});

  // Whether this object holds the lock.
  bool held() const { return handle_ != kNone; }

  // Gives the lock back and closes the file. Does nothing, successfully, for
  // an object that holds no lock.
  Status release();

 private:
  static constexpr std::intptr_t kNone = -1;
  FileLock(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}

  std::intptr_t handle_ = kNone;
  std::string path_;  // as opened, for error messages
};

}  // namespace jumpbot::platform
