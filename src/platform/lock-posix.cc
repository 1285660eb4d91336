// The file lock on POSIX, with flock (see lock.h).
#include "platform/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/error-posix.h"
#include "platform/modes-posix.h"

namespace jumpbot::platform {

// flock() rather than fcntl() record locks: a flock lock belongs to the open
// file, so it is not dropped when some other descriptor of the same file is
// closed in this process, and two opens in one process exclude each other,
// as LockFileEx does on Windows.

FileLock FileLock::acquire(const std::string& path, Status* status,
                           const std::function<void()>& whenWaiting) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kSharedFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *status = errnoStatus("open", path, errno);
    return FileLock();
  }
  // A first try that does not wait tells a free lock from a held one.
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0 && errno == EWOULDBLOCK) {
    if (whenWaiting) whenWaiting();
    do {
      result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
  }
  if (result != 0) {
    *status = errnoStatus("lock", path, errno);
    ::close(fd);
    return FileLock();
  }
  *status = {};
  return FileLock(fd, path);
}

Status FileLock::release() {
  if (!held()) return {};
  const int fd = static_cast<int>(handle_);
  handle_ = kNone;
  // Closing the only descriptor of the open file gives the lock back; the
  // explicit unlock makes that independent of descriptors a child may hold.
  Status result;
  if (::flock(fd, LOCK_UN) != 0) result = errnoStatus("unlock", path_, errno);
  if (::close(fd) != 0 && errno != EINTR && result.ok()) {
    result = errnoStatus("close", path_, errno);
  }
  return result;
}

}  // namespace jumpbot::platform
