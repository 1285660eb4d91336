#include "testing/child.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/command-line-win32.h"
#include "platform/wide-win32.h"

namespace jumpbot::test {

using platform::narrow;
using platform::systemPath;
using platform::widen;

namespace {

std::wstring upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

// The environment block for a child: this process's, with `changes`
// applied, sorted by name regardless of case as the system expects.
std::wstring childEnvironment(const std::map<std::string, std::optional<std::string>>& changes) {
  std::map<std::wstring, std::wstring> vars;  // upper-case name -> "Name=value"
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* p = block; p != nullptr && *p != L'\0'; p += std::wcslen(p) + 1) {
    const std::wstring entry = p;
    // Entries such as "=C:=C:\dir" keep the drives' working directories.
    const std::size_t eq = entry.find(L'=', 1);
    if (eq == std::wstring::npos) continue;
    vars[upper(entry.substr(0, eq))] = entry;
  }
  if (block != nullptr) ::FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : changes) {
    const std::wstring wideName = widen(name);
    if (value) {
      vars[upper(wideName)] = wideName + L"=" + widen(*value);
    } else {
      vars.erase(upper(wideName));
    }
  }
  std::wstring result;
  for (const auto& [key, entry] : vars) {
    result += entry;
    result += L'\0';
  }
  result += L'\0';
  return result;
}

HANDLE inheritableCopy(HANDLE handle) {
  HANDLE copy = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
  return copy;
}

// A child's output stream, read on a thread of its own.
struct Stream {
  HANDLE pipe = nullptr;
  std::string* sink = nullptr;
  bool done = false;
};

}  // namespace

std::int64_t monotonicMilliseconds() {
  LARGE_INTEGER frequency, now;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&now);
  return static_cast<std::int64_t>(now.QuadPart / frequency.QuadPart * 1000 +
                                   now.QuadPart % frequency.QuadPart * 1000 / frequency.QuadPart);
}

// Whether this process is without a console of its own (its output
// redirected, as under CTest), so that it interrupts a child by attaching to
// the child's console for a moment. Decided once; in that case this process
// lets go of whatever console it was given and spares itself the Ctrl+C it
// sends while attached.
bool interruptsByAttaching() {
  static const bool attaching = [] {
    DWORD mode;
    if (::GetConsoleWindow() != nullptr ||
        ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode)) {
      return false;
    }
    // Wine attaches a console program without a terminal to a console of
    // no use here.
    ::FreeConsole();
    ::SetConsoleCtrlHandler([](DWORD event) -> BOOL { return event == CTRL_C_EVENT; }, TRUE);
    return true;
  }();
  return attaching;
}

// Interrupts go to the child as a console event. Without a console here,
// the child gets a console of its own without a window (nothing to show
// and, under Wine, no desktop process that would inherit and hold this
// process's output streams), and Ctrl+C is sent to everyone in it while
// this process is attached to it. In a console shared with others (a
// terminal), the child runs in a process group of its own and gets
// Ctrl+Break, which only that group sees (Wine does not deliver it).
ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildOptions& options) {
  SECURITY_ATTRIBUTES plain{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (!::CreatePipe(&inRead, &inWrite, &plain, 0) ||
      !::CreatePipe(&outRead, &outWrite, &plain, 0) ||
      !::CreatePipe(&errRead, &errWrite, &plain, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
  HANDLE childIn = inheritableCopy(inRead);
  HANDLE childOut = inheritableCopy(outWrite);
  HANDLE childErr = inheritableCopy(errWrite);
  ::CloseHandle(inRead);
  ::CloseHandle(outWrite);
  ::CloseHandle(errWrite);

  const bool interrupts = options.interruptAfterOutput.has_value();
  const bool attach = interrupts && interruptsByAttaching();

  std::vector<std::wstring> wideArgs;
  for (const std::string& arg : args) wideArgs.push_back(widen(arg));
  std::wstring line = platform::commandLine(widen(program), wideArgs);
  std::wstring environment = childEnvironment(options.env);
  const std::wstring directory = widen(options.workingDirectory);

  HANDLE handles[3] = {childIn, childOut, childErr};
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  ::InitializeProcThreadAttributeList(list, 1, 0, &size);
  ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles,
                              nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = childIn;
  startup.StartupInfo.hStdOutput = childOut;
  startup.StartupInfo.hStdError = childErr;
  startup.lpAttributeList = list;
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
  if (interrupts && !attach) flags |= CREATE_NEW_PROCESS_GROUP;
  if (::GetConsoleWindow() == nullptr) flags |= CREATE_NO_WINDOW;
  PROCESS_INFORMATION child{};
  const BOOL started = ::CreateProcessW(
      widen(program).c_str(), line.data(), nullptr, nullptr, TRUE, flags, environment.data(),
      directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &child);
  const DWORD startError = ::GetLastError();
  ::DeleteProcThreadAttributeList(list);
  ::CloseHandle(childIn);
  ::CloseHandle(childOut);
  ::CloseHandle(childErr);
  if (!started) {
    ::CloseHandle(inWrite);
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    throw std::runtime_error("CreateProcess failed for " + program + ": error " +
                             std::to_string(startError));
  }
  ::CloseHandle(child.hThread);

  ChildResult result;
  std::mutex lock;
  std::condition_variable changed;
  std::string output, error;  // as read so far, under the lock
  Stream streams[2] = {{outRead, &output, false}, {errRead, &error, false}};
  auto readStream = [&](Stream* stream) {
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(stream->pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      std::lock_guard<std::mutex> hold(lock);
      stream->sink->append(buffer, got);
      changed.notify_all();
    }
    std::lock_guard<std::mutex> hold(lock);
    stream->done = true;
    changed.notify_all();
  };
  std::thread outputReader(readStream, &streams[0]);
  std::thread errorReader(readStream, &streams[1]);

  HANDLE inputPipe = inWrite;
  auto write = [&](const std::string& bytes) {
    std::size_t offset = 0;
    while (inputPipe != nullptr && offset < bytes.size()) {
      DWORD written = 0;
      if (!::WriteFile(inputPipe, bytes.data() + offset, static_cast<DWORD>(bytes.size() - offset),
                       &written, nullptr) ||
          written == 0) {
        break;
      }
      offset += written;
    }
  };
  auto closeInput = [&] {
    if (inputPipe != nullptr && options.closeInput) {
      ::CloseHandle(inputPipe);
      inputPipe = nullptr;
    }
  };
  bool laterPending = options.laterInput.has_value();
  bool interruptPending = interrupts;
  write(options.input);
  if (!laterPending) closeInput();

  const std::int64_t deadline = monotonicMilliseconds() + options.timeoutSeconds * 1000;
  {
    std::unique_lock<std::mutex> hold(lock);
    while (!(streams[0].done && streams[1].done)) {
      if (monotonicMilliseconds() >= deadline) {
        result.timedOut = true;
        ::TerminateProcess(child.hProcess, 1);
        break;
      }
      changed.wait_for(hold, std::chrono::milliseconds(100));
      if (laterPending && output.find(options.laterInput->first) != std::string::npos) {
        laterPending = false;
        hold.unlock();
        write(options.laterInput->second);
        result.laterInputAtMs = monotonicMilliseconds();
        closeInput();
        hold.lock();
      }
      if (interruptPending && output.find(*options.interruptAfterOutput) != std::string::npos) {
        interruptPending = false;
        if (attach) {
          if (::AttachConsole(child.dwProcessId)) {
            ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
            ::FreeConsole();
          }
        } else {
          ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.dwProcessId);
        }
      }
    }
  }
  outputReader.join();
  errorReader.join();
  ::CloseHandle(outRead);
  ::CloseHandle(errRead);
  ::WaitForSingleObject(child.hProcess, INFINITE);
  result.endedAtMs = monotonicMilliseconds();
  if (inputPipe != nullptr) ::CloseHandle(inputPipe);
  DWORD code = 0;
  ::GetExitCodeProcess(child.hProcess, &code);
  ::CloseHandle(child.hProcess);
  result.exitStatus = static_cast<int>(code);
  result.standardOutput = std::move(output);
  result.standardError = std::move(error);
  return result;
}

}  // namespace jumpbot::test
