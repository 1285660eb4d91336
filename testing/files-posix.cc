// Temporary directories, file kinds, modes, owners and size limits for tests, on POSIX.
#include "testing/files.h"

#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <stdexcept>

namespace jumpbot::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "jumpbot-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in the buffer with the name it chose, so pattern holds the real
  // path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overloads keep the destructor from throwing when the directory is already gone
  // or cannot be removed.
  std::error_code ignored;
  // Read-only entries are removable on POSIX as long as the directory is writable.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void setOwnerOfTree(const std::string& path, unsigned uid, unsigned gid) {
  auto give = [&](const std::filesystem::path& entry) {
    if (::lchown(entry.c_str(), static_cast<uid_t>(uid), static_cast<gid_t>(gid)) != 0) {
      throw std::runtime_error("lchown failed: " + entry.string() + ": " + std::strerror(errno));
    }
  };
  give(path);
  // The iterator does not yield path itself, hence the call before it, and by default it does not
  // descend into links to directories.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) give(entry.path());
}

void makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) throw std::runtime_error("mkdir failed: " + path);
}

void setMode(const std::string& path, unsigned mode) { ::chmod(path.c_str(), static_cast<mode_t>(mode)); }

void makeFifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) {
    throw std::runtime_error("mkfifo " + path + ": " + std::strerror(errno));
  }
}

int modeOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return -1;
  // Keeps the nine permission bits and the set-user-ID, set-group-ID and sticky bits, and drops
  // the file type.
  return static_cast<int>(st.st_mode & 07777);
}

ScopedFileSizeLimit::ScopedFileSizeLimit(std::int64_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit;
  ::getrlimit(RLIMIT_FSIZE, &limit);
  old_ = static_cast<std::int64_t>(limit.rlim_cur);
  // Only the soft limit is lowered: an unprivileged process could not raise a lowered hard limit
  // again in the destructor.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  rlimit limit;
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(old_);
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

bool mountSmallTmpfs(const std::string& path, std::int64_t bytes, std::string* why) {
  if (::unshare(CLONE_NEWNS) != 0) {
    *why = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    return false;
  }
  // Mounts made from here on stay in this namespace.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    *why = std::string("mount --make-rprivate /: ") + std::strerror(errno);
    return false;
  }
  // For 1048576 bytes this gives "size=1048576,mode=0755".
  const std::string data = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", path.c_str(), "tmpfs", 0, data.c_str()) != 0) {
    *why = std::string("mount -t tmpfs: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace jumpbot::test
