// The process's environment and working directory, changed for the length of a test.
#pragma once

// The process's environment and working directory, changed for the length
// of a test.

#include <optional>
#include <string>

namespace jumpbot::test {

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

#ifndef _WIN32
// While alive, this process's standard output is the null device.
class ScopedNullStandardOutput {
 public:
  ScopedNullStandardOutput();
  ~ScopedNullStandardOutput();
  ScopedNullStandardOutput(const ScopedNullStandardOutput&) = delete;
  ScopedNullStandardOutput& operator=(const ScopedNullStandardOutput&) = delete;

 private:
  int saved_ = -1;
};
#endif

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

}  // namespace jumpbot::test
