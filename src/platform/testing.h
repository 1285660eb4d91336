#pragma once

// Helpers for tests only: temporary directories, files, the environment and
// the working directory, and running a child with given input.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jumpbot::testing {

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

// Writes `content` to `path` (replacing it) and sets its permission bits.
void writeFile(const std::string& path, const std::string& content, unsigned mode = 0644);
// The whole content of `path`; empty when it cannot be read.
std::string readFile(const std::string& path);
// Whether `path` is a directory / a regular file.
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);
// Creates the directory `path` (parents must exist).
void makeDirectory(const std::string& path);
// Sets the permission bits of `path`.
void setMode(const std::string& path, unsigned mode);
// The permission bits of `path`, or -1.
int modeOf(const std::string& path);

// Sets (or, with nullopt, unsets) an environment variable until destroyed.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Changes the working directory until destroyed.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& path);
  ~ScopedWorkingDirectory();
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::string old_;
};

// How to run a child in runChild.
struct ChildOptions {
  std::string workingDirectory;                          // empty: this process's
  std::map<std::string, std::optional<std::string>> env;  // changes to this environment
  std::string input;                // written to standard input at the start
  // Written to standard input as soon as standard output holds `first`.
  std::optional<std::pair<std::string, std::string>> laterInput;
  // Whether standard input is closed (end of input) once all input is written;
  // otherwise it stays open until the child ends.
  bool closeInput = true;
  // When set, SIGINT is sent to the child as soon as its standard output
  // holds this text.
  std::optional<std::string> interruptAfterOutput;
  int timeoutSeconds = 60;  // the child is killed after this long
};

// What a finished child did.
struct ChildResult {
  int exitStatus = -1;  // exit status, or -1 when it ended by a signal
  int signal = 0;       // the signal that ended it, or 0
  bool timedOut = false;
  std::string standardOutput;
  std::string standardError;
  // Monotonic milliseconds when the later input was written (0 if never) and
  // when the child ended.
  std::int64_t laterInputAtMs = 0;
  std::int64_t endedAtMs = 0;
};

// Runs `program` with `args`, feeding and reading its streams as `options`
// say, and waits for it.
ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildOptions& options = {});

// The complete lines of `text`, each without its line feed (a last line
// without one is left out).
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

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

// Monotonic milliseconds, for ordering events in tests.
std::int64_t monotonicMilliseconds();

}  // namespace jumpbot::testing
