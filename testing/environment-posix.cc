// The environment, working directory and standard output changed for a test, on POSIX.
#include "testing/environment.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace jumpbot::test {

ScopedEnv::ScopedEnv(const std::string& name, const std::optional<std::string>& value) : name_(name) {
  // Copied before the change, since setenv may invalidate the pointer from getenv.
  if (const char* old = std::getenv(name.c_str())) old_ = old;
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& path)
    : old_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(path);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  // With an error code the call does not throw from the destructor, even if the old directory is
  // gone.
  std::error_code ignored;
  std::filesystem::current_path(old_, ignored);
}

ScopedNullStandardOutput::ScopedNullStandardOutput() : saved_(::dup(STDOUT_FILENO)) {
  // O_CLOEXEC covers this descriptor only; the dup2 copy stays open in child programs.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ < 0 || null < 0) throw std::runtime_error("cannot open /dev/null");
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
}

ScopedNullStandardOutput::~ScopedNullStandardOutput() {
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
}

}  // namespace jumpbot::test
