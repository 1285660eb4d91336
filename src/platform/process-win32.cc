#include "platform/process.h"

#include <windows.h>

namespace jumpbot::platform {

namespace {

// Runs on a thread of its own that the system starts for the console event.
BOOL WINAPI endOnInterrupt(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) exitProcess(2);
  // Closing the console window, logging off, shutting down: the default.
  return FALSE;
}

}  // namespace

void initializeProcess() {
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

void exitProcess(int status) {
  // Ends every thread at once; unlike ExitProcess nothing registered to run
  // at exit runs and no library gets its detach notification.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  ::ExitProcess(static_cast<UINT>(status));
}

}  // namespace jumpbot::platform
