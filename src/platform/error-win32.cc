// System error codes as messages and Statuses on Windows (see error-win32.h).
#include "platform/error-win32.h"

#include <windows.h>

#include "platform/wide-win32.h"

namespace jumpbot::platform {

namespace {

// The message text of `code` in `language`; empty when there is none.
std::wstring messageIn(DWORD code, DWORD language) {
  wchar_t* buffer = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD length = ::FormatMessageW(flags, nullptr, code, language,
                                        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  // The system allocates the buffer and reports its length without the terminating null, so the
  // text is copied before the buffer is freed.
  if (length > 0 && buffer != nullptr) text.assign(buffer, length);
  if (buffer != nullptr) ::LocalFree(buffer);
  return text;
}

}  // namespace

std::string systemMessage(std::uint32_t code) {
  const DWORD error = static_cast<DWORD>(code);
  // English first: the messages go to the log that developers read.
  std::wstring text = messageIn(error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  // Language 0 lets the system search its own order of languages.
  if (text.empty()) text = messageIn(error, 0);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  // Also covers a message that trimming left empty; code 5 without text gives "Windows error 5".
  if (text.empty()) return "Windows error " + std::to_string(code);
  return narrow(text);
}

Status systemStatus(std::string_view op, std::string_view path, std::uint32_t code) {
  return failedStatus(
      op, path, systemMessage(code),
      code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_BAD_NETPATH);
}

Status lastErrorStatus(std::string_view op, std::string_view path) {
  // The code is read before systemStatus makes system calls of its own, which could replace it.
  return systemStatus(op, path, ::GetLastError());
}

}  // namespace jumpbot::platform
