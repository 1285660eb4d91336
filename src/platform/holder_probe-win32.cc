// A program for the child runner's tests on Windows. "hold EVENT" starts a
// copy of itself, "wait EVENT", that inherits this one's standard handles
// and lives on after it; then it writes its copy's process id on standard
// output, "err" on standard error, and exits with status 3. The copy waits
// until the named event is set (or a minute has passed), holding the
// streams meanwhile.

#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const std::wstring mode = argv[1];
  if (mode == L"wait") {
    HANDLE event = ::OpenEventW(SYNCHRONIZE, FALSE, argv[2]);
    if (event == nullptr) return 4;
    ::WaitForSingleObject(event, 60000);
    return 0;
  }
  if (mode != L"hold") return 2;
  wchar_t self[MAX_PATH];
  if (::GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return 4;
  std::wstring line = L"\"" + std::wstring(self) + L"\" wait " + argv[2];
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                        nullptr, &startup, &info)) {
    return 4;
  }
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  const std::string id = std::to_string(info.dwProcessId);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), id.data(), static_cast<DWORD>(id.size()),
              &written, nullptr);
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), "err", 3, &written, nullptr);
  return 3;
}
