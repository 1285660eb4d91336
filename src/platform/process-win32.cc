// The process on Windows: missing standard handles, Ctrl+C and console close events.
#include "platform/process.h"

#include <windows.h>

#include <atomic>
#include <initializer_list>
#include <string>

#include "platform/wide-win32.h"

namespace jumpbot::platform {

namespace {

// The file that an interrupt removes, and whether `interruptRemoves` holds a
// whole path; removeOnInterrupt fills it only while `interruptRemovesSet` is
// false.
wchar_t interruptRemoves[4096];
std::atomic<bool> interruptRemovesSet{false};

// Runs on a thread of its own that the system starts for the console event.
// Files are opened so that they may be deleted while open: a file being
// written is then gone once the process's handles close.
BOOL WINAPI endOnInterrupt(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT ||
                       event == CTRL_SHUTDOWN_EVENT;
  if ((interrupt || closing) && interruptRemovesSet.load(std::memory_order_acquire)) {
    ::DeleteFileW(interruptRemoves);
  }
  if (interrupt) exitProcess(2);
  // Closing the console window, logging off, shutting down: the file gone,
  // the process ends as the system's default handler ends it.
  return FALSE;
}

// Whether `handle` is no usable standard handle: none was given, or the
// value names nothing.
bool isMissing(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  ::SetLastError(NO_ERROR);
  return ::GetFileType(handle) == FILE_TYPE_UNKNOWN && ::GetLastError() == ERROR_INVALID_HANDLE;
}

// Gives each standard stream the process was started without the NUL
// device, so that reading it meets its end and writing to it succeeds.
void openMissingStandardHandles() {
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (!isMissing(::GetStdHandle(which))) continue;
    const DWORD access = which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
    const HANDLE null = ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null);
  }
}

}  // namespace

void initializeProcess() {
  openMissingStandardHandles();

  ::SetConsoleCtrlHandler(endOnInterrupt, TRUE);

  // Text reaches a console window as characters (see console-win32.cc);
  // the UTF-8 code page also serves whatever else writes bytes to it.
  ::SetConsoleOutputCP(CP_UTF8);

  // A query of a drive without a medium fails instead of showing a dialog
  // box that waits for the user.
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

  // A write to a closed pipe fails like any other write on Windows; there is
  // no signal to set aside.
}

void removeOnInterrupt(const std::string& path) {
  interruptRemovesSet.store(false, std::memory_order_release);
  if (path.empty()) return;
  const std::wstring wide = systemPath(path);
  if (wide.empty() || wide.size() >= sizeof interruptRemoves / sizeof interruptRemoves[0]) return;
  wide.copy(interruptRemoves, wide.size());
  interruptRemoves[wide.size()] = L'\0';
  interruptRemovesSet.store(true, std::memory_order_release);
}

void exitProcess(int status) {
  // Ends every thread at once; unlike ExitProcess nothing registered to run
  // at exit runs and no library gets its detach notification.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  ::ExitProcess(static_cast<UINT>(status));
}

}  // namespace jumpbot::platform
