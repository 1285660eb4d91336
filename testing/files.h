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
// Holds this process's file size limit at `bytes` until destroyed: a write
// beyond it fails with EFBIG (SIGXFSZ is ignored meanwhile) instead of
// ending the process. POSIX only.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(std::uint64_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  std::uint64_t oldLimit_ = 0;
  void (*oldHandler_)(int) = nullptr;
};
#endif

}  // namespace jumpbot::test
