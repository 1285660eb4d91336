// The file system on POSIX: paths, status, directories, renames, listings and files (see fs.h).
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/descriptor-posix.h"
#include "platform/error-posix.h"
#include "platform/modes-posix.h"

namespace jumpbot::platform {

// Wraps POSIX calls on paths and descriptors so that a failure comes back as a Status built from
// errno, or as a bare false from the write methods. The File openers go through openFile, which
// retries interrupted opens and keeps descriptors off 0, 1 and 2. The other File methods work on
// handle_, which holds the descriptor until close or closeQuietly sets it to kClosed. An errno
// still needed is saved before a further system call could overwrite it.
Status executablePath(std::string* path) {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return errnoStatus("readlink", "/proc/self/exe", errno);
    // readlink cuts a long target short without an error and adds no terminator. A result that
    // fills the buffer may therefore be incomplete, and only a shorter one is accepted; otherwise
    // the buffer doubles and the link is read again.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      *path = std::move(buffer);
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Works on the text alone: "a/b.png" gives "a", "b.png" gives ".", "/b.png" gives "/", and "a/b/"
// gives "a/b".
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Status fileStatus(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errnoStatus("stat", path, errno);
  return {};
}

// Device and inode together identify a file, so two paths to the same file, through hard or
// symbolic links, give equal values. On failure *identity is left as it was.
Status fileIdentity(const std::string& path, FileIdentity* identity) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errnoStatus("stat", path, errno);
  identity->volume = static_cast<std::uint64_t>(st.st_dev);
  identity->index = static_cast<std::uint64_t>(st.st_ino);
  identity->identified = true;
  identity->regular = S_ISREG(st.st_mode);
  return {};
}

Status createDirectories(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return errnoStatus("mkdir", path, ENOTDIR);
  }
  // Create the parent first, then this directory.
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    const std::string parent = path.substr(0, slash);
    // A parent made only of slashes is the root, which needs no creating.
    if (parent.find_first_not_of('/') != std::string::npos) {
      Status parentStatus = createDirectories(parent);
      if (!parentStatus.ok()) return parentStatus;
    }
  }
  // EEXIST counts as success because another process may create the directory after the stat
  // above. A trailing slash leads here too: for "a/b/" the recursion creates "a/b" first, and this
  // call then finds it in place.
  if (::mkdir(path.c_str(), kSharedDirectoryMode) != 0 && errno != EEXIST) {
    return errnoStatus("mkdir", path, errno);
  }
  return {};
}

// The target is replaced in one step. A move to another file system fails instead of becoming a
// copy.
Status renameReplacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return errnoStatus("rename " + from, to, errno);
  }
  return {};
}

Status listDirectory(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errnoStatus("open", path, errno);
  // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int code = errno;
    ::close(fd);
    return errnoStatus("fdopendir", path, code);
  }
  Status result;
  for (;;) {
    // readdir returns null both at the end and on an error, so only an errno cleared beforehand
    // tells them apart. After an error the names read so far stay in the list, sorted.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) result = errnoStatus("readdirent", path, errno);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names->emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names->begin(), names->end());  // std::string compares bytes
  return result;
}

Status removeEntry(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return {};
  const int unlinkError = errno;
  if (::rmdir(path.c_str()) == 0) return {};
  // Report the directory error only for directories.
  const int rmdirError = errno;
  // For a directory that is not empty, rmdir's ENOTEMPTY is the useful reason, not unlink's
  // refusal of a directory. ENOTDIR from rmdir means the entry is no directory, so unlink's reason
  // is reported.
  return errnoStatus("remove", path, rmdirError == ENOTDIR ? unlinkError : rmdirError);
}

namespace {

int openFile(const std::string& path, int flags, mode_t mode, Status* status, const char* op) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  // Passes a failed open through and keeps errno over its own close, so the check below covers a
  // failed open and a failed move alike.
  fd = aboveStandardDescriptors(fd);
  if (fd < 0) {
    if (status != nullptr) *status = errnoStatus(op, path, errno);
  } else if (status != nullptr) {
    *status = {};
  }
  return fd;
}

}  // namespace

File File::openForAppend(const std::string& path, Status* status) {
  // O_APPEND puts each write at the current end of the file, even with other writers; read access
  // is there for readLastByte.
  const int fd = openFile(path, O_RDWR | O_APPEND | O_CREAT, kSharedFileMode, status, "open");
  return fd < 0 ? File() : File(fd, path);
}

File File::openForReading(const std::string& path, Status* status) {
  Status opened;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer, perhaps
  // forever; O_NOCTTY keeps a terminal from becoming ours.
  const int fd = openFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, &opened, "open");
  File file = fd < 0 ? File() : File(fd, path);
  // The type is checked on the open descriptor, not the path, so the answer holds for the very
  // file that will be read.
  if (file.isOpen()) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      opened = errnoStatus("fstat", path, errno);
    } else if (!S_ISREG(st.st_mode)) {
      opened = failedStatus("open", path, kNotRegularFile, false);
    } else {
      // Reads from here on wait for their data as usual.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        opened = errnoStatus("fcntl", path, errno);
      }
    }
    if (!opened.ok()) file = File();
  }
  if (status != nullptr) *status = std::move(opened);
  return file;
}

File File::createTruncated(const std::string& path, Status* status) {
  // The path is copied before the file exists, so that once it does nothing
  // can fail before the File owns it.
  std::string owned = path;
  // The mode applies only when the file is created; an existing file is emptied and keeps its
  // permissions.
  const int fd = openFile(path, O_WRONLY | O_CREAT | O_TRUNC, kPrivateFileMode, status, "open");
  return fd < 0 ? File() : File(fd, std::move(owned));
}

bool File::writeOnce(std::string_view bytes, std::size_t* taken) {
  if (taken != nullptr) *taken = 0;
  if (!isOpen()) return false;
  if (bytes.empty()) return true;
  ssize_t n;
  do {
    n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  // A short write returns false, and *taken tells the caller how many bytes went out before it.
  if (n > 0 && taken != nullptr) *taken = static_cast<std::size_t>(n);
  return n == static_cast<ssize_t>(bytes.size());
}

Status File::readLastByte(int* byte) {
  *byte = -1;
  if (!isOpen()) return errnoStatus("read", path_, EBADF);
  const int fd = static_cast<int>(handle_);
  struct stat st;
  if (::fstat(fd, &st) != 0) return errnoStatus("fstat", path_, errno);
  if (st.st_size == 0) return {};
  unsigned char last;
  ssize_t n;
  do {
    // pread leaves the file position alone. If the file shrinks after fstat, nothing is read and
    // *byte stays -1, as for an empty file.
    n = ::pread(fd, &last, 1, st.st_size - 1);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errnoStatus("read", path_, errno);
  if (n == 1) *byte = last;
  return {};
}

// Continues after short writes until everything is out, unlike writeOnce. On false, part of the
// bytes may already be written.
bool File::writeAll(const void* bytes, std::size_t size) {
  if (!isOpen()) return false;
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = ::write(static_cast<int>(handle_), p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool File::writeAt(std::uint64_t offset, const void* bytes, std::size_t size) {
  if (!isOpen()) return false;
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    // Linux appends whatever the offset on a descriptor opened with O_APPEND, so the offset holds
    // only for a File opened without it.
    const ssize_t n = ::pwrite(static_cast<int>(handle_), p, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

Status File::readToEnd(std::vector<unsigned char>* bytes, std::size_t limit) {
  if (!isOpen()) return errnoStatus("read", path_, EBADF);
  // One byte beyond the limit is read so that the caller can tell a file that is too long: with a
  // limit of 10, 11 added bytes mean more than 10 were there.
  const std::size_t most = limit + 1;
  struct stat st;
  if (::fstat(static_cast<int>(handle_), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // The size only saves reallocations; the loop below decides how much is read, since the file
    // may grow or shrink meanwhile.
    bytes->reserve(bytes->size() + std::min(static_cast<std::size_t>(st.st_size), most));
  }
  unsigned char chunk[65536];
  for (std::size_t got = 0; got < most;) {
    const ssize_t n =
        ::read(static_cast<int>(handle_), chunk, std::min(sizeof chunk, most - got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoStatus("read", path_, errno);
    }
    if (n == 0) break;
    bytes->insert(bytes->end(), chunk, chunk + n);
    got += static_cast<std::size_t>(n);
  }
  return {};
}

Status File::close() {
  if (!isOpen()) return {};
  const int fd = static_cast<int>(handle_);
  // Cleared before the call, so that even a failed close is never repeated on a number the system
  // may have given to another file.
  handle_ = kClosed;
  if (::close(fd) != 0 && errno != EINTR) return errnoStatus("close", path_, errno);
  return {};
}

void File::closeQuietly() noexcept {
  if (!isOpen()) return;
  ::close(static_cast<int>(handle_));
  handle_ = kClosed;
}

// Takes a plain C string and makes one system call, with no allocation, so it can run where little
// else may, such as in a signal handler.
void removeFileQuietly(const char* path) noexcept { ::unlink(path); }

}  // namespace jumpbot::platform
