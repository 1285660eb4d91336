// The environment and working directory changed for a test, on Windows.
#include "testing/environment.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/wide-win32.h"

namespace jumpbot::test {

using platform::narrow;
using platform::widen;

namespace {

std::wstring environmentVariable(const std::wstring& name, bool* set) {
  *set = false;
  DWORD size = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size == 0) return std::wstring();
  std::wstring value(size, L'\0');
  // The first call's size counts the terminating null, this one's result does not: for "abc" size
  // is 4 and n is 3. So n >= size means the value grew between the two calls.
  const DWORD n = ::GetEnvironmentVariableW(name.c_str(), value.data(), size);
  if (n == 0 || n >= size) return std::wstring();
  value.resize(n);
  *set = true;
  return value;
}

// Sets or, with nullopt, unsets `name` both in the system's environment
// block (which the platform layer reads) and in the C runtime's copy (which
// getenv reads).
void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wideName = widen(name);
  if (value) {
    const std::wstring wideValue = widen(*value);
    ::_wputenv((wideName + L"=" + wideValue).c_str());
    ::SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str());
  } else {
    ::_wputenv((wideName + L"=").c_str());
    ::SetEnvironmentVariableW(wideName.c_str(), nullptr);
  }
}

}  // namespace

ScopedEnv::ScopedEnv(const std::string& name, const std::optional<std::string>& value)
    : name_(name) {
  bool set = false;
  const std::wstring old = environmentVariable(widen(name), &set);
  // old_ stays nullopt for a variable that was not set, which makes the destructor unset it again.
  if (set) old_ = narrow(old);
  setEnvironment(name, value);
}

ScopedEnv::~ScopedEnv() { setEnvironment(name_, old_); }

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& path) {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring old(size, L'\0');
  const DWORD n = ::GetCurrentDirectoryW(size, old.data());
  if (n == 0 || n >= size) throw std::runtime_error("GetCurrentDirectory failed");
  old.resize(n);
  old_ = narrow(old);
  // A throw here skips the destructor, but the directory has not changed, so nothing needs
  // restoring.
  if (!::SetCurrentDirectoryW(widen(path).c_str())) {
    throw std::runtime_error("cannot change the working directory to " + path);
  }
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() { ::SetCurrentDirectoryW(widen(old_).c_str()); }

}  // namespace jumpbot::test
