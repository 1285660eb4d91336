// The file lock on Windows, with LockFileEx (see lock.h).
#include "platform/lock.h"

#include <windows.h>

#include <utility>

#include "platform/error-win32.h"
#include "platform/wide-win32.h"

namespace jumpbot::platform {

// LockFileEx locks belong to the handle: two opens of the file in one
// process exclude each other just as two processes do, and the system
// gives the lock back when the handle is closed or the process ends.

namespace {

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The whole file, and any length it may grow to.
constexpr DWORD kAllLow = MAXDWORD;
constexpr DWORD kAllHigh = MAXDWORD;

}  // namespace

FileLock FileLock::acquire(const std::string& path, Status* status,
                           const std::function<void()>& whenWaiting) {
  // Not inheritable (no security attributes); others may open the file to
  // wait for the lock themselves.
  HANDLE file = ::CreateFileW(systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *status = lastErrorStatus("open", path);
    return FileLock();
  }
  // A first try that does not wait tells a free lock from a held one. On a
  // handle opened for synchronous use the second call waits until the lock
  // is granted.
  OVERLAPPED whole{};
  BOOL locked = ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                             kAllLow, kAllHigh, &whole);
  if (!locked && ::GetLastError() == ERROR_LOCK_VIOLATION) {
    if (whenWaiting) whenWaiting();
    whole = {};
    locked = ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, kAllLow, kAllHigh, &whole);
  }
  if (!locked) {
    *status = lastErrorStatus("lock", path);
    ::CloseHandle(file);
    return FileLock();
  }
  *status = {};
  return FileLock(reinterpret_cast<std::intptr_t>(file), path);
}

Status FileLock::release() {
  if (!held()) return {};
  HANDLE file = toHandle(handle_);
  handle_ = kNone;
  Status result;
  OVERLAPPED whole{};
  if (!::UnlockFileEx(file, 0, kAllLow, kAllHigh, &whole))
    result = lastErrorStatus("unlock", path_);
  if (!::CloseHandle(file) && result.ok()) result = lastErrorStatus("close", path_);
  return result;
}

}  // namespace jumpbot::platform
