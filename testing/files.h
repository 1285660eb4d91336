// Files for tests: a temporary directory that cleans up, and direct reads and writes.
#pragma once

// Files and directories for tests: a temporary directory that cleans up
// after itself, and direct reads and writes that bypass the code under test.

#include <cstdint>
#include <string>

namespace jumpbot::test {

// A fresh empty directory, removed with its contents when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes `content` to `path` (replacing it) and sets its permission bits
// (on Windows only the owner's write bit counts: without it the file is
// read-only).
void writeFile(const std::string& path, const std::string& content, unsigned mode = 0644);
// The whole content of `path`; empty when it cannot be read.
std::string readFile(const std::string& path);
// Whether `path` is a directory / a regular file (links not followed).
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);
// Creates the directory `path` (parents must exist).
void makeDirectory(const std::string& path);
// Sets the permission bits of `path`.
void setMode(const std::string& path, unsigned mode);
// The permission bits of `path`, or -1.
int modeOf(const std::string& path);

#ifndef _WIN32
// Creates the named pipe (FIFO) `path`, readable and writable by its owner.
void makeFifo(const std::string& path);

// Gives `path` and everything below it to the user `uid` and group `gid`
// (links themselves, not what they name).
void setOwnerOfTree(const std::string& path, unsigned uid, unsigned gid);

// While alive, no regular file may grow beyond `bytes`: a write that would
// cross the limit takes only what fits, then writes fail, as on a full
// disk (RLIMIT_FSIZE, with SIGXFSZ ignored).
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(std::int64_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  std::int64_t old_ = -1;
};

// Mounts a tmpfs of `bytes` on the directory `path`, in a mount namespace
// of this process's own that the programs it starts share. False, with the
// reason in *why, where this process may not do that.
bool mountSmallTmpfs(const std::string& path, std::int64_t bytes, std::string* why);
#endif

}  // namespace jumpbot::test
