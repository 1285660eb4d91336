// The console on Windows: UTF-8 shown on a console window, and its input read as UTF-8 bytes.
#include "platform/console.h"

#include <windows.h>

#include <algorithm>
#include <climits>

#include "platform/error-win32.h"
#include "platform/wide-win32.h"

namespace jumpbot::platform {

namespace {

bool isConsole(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// Writes `text` to a console window as characters, so that it shows the
// same whatever the console's code page.
bool writeConsole(HANDLE console, std::string_view bytes) {
  const std::wstring text = widen(bytes);
  // Very large writes are split, since older consoles refuse them; a split
  // never falls between the two halves of a surrogate pair.
  constexpr std::size_t kChunk = 16384;
  std::size_t done = 0;
  while (done < text.size()) {
    std::size_t count = std::min(kChunk, text.size() - done);
    if (done + count < text.size() && IS_HIGH_SURROGATE(text[done + count - 1])) --count;
    DWORD written = 0;
    if (!::WriteConsoleW(console, text.data() + done, static_cast<DWORD>(count), &written,
                         nullptr) ||
        written != count) {
      return false;
    }
    done += count;
  }
  return true;
}

bool writeStandard(DWORD which, std::string_view bytes) {
  if (bytes.empty()) return true;
  HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  if (isConsole(handle)) return writeConsole(handle, bytes);
  // Redirected: the UTF-8 bytes unchanged, in one write.
  if (bytes.size() > MAXDWORD) return false;
  DWORD written = 0;
  if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
    return false;
  }
  return written == bytes.size();
}

// The UTF-8 bytes of console characters already read but not yet handed out.
struct PendingInput {
  std::string bytes;
  std::size_t next = 0;
};

PendingInput& pending() {
  static PendingInput input;
  return input;
}

InputByte failure(DWORD code) {
  InputByte result;
  result.kind = InputByte::kError;
  result.status = systemStatus("read", "stdin", code);
  return result;
}

// Reads one character (one UTF-16 unit, two for a surrogate pair) from the
// console and queues its UTF-8 bytes. The console hands out a line only
// after Enter, and keeps what follows the characters taken for later reads.
InputByte readConsoleCharacter(HANDLE console) {
  wchar_t units[2];
  int idle = 0;
  for (;;) {
    DWORD got = 0;
    const BOOL ok = ::ReadConsoleW(console, units, 1, &got, nullptr);
    if (ok && got == 1) break;
    // Ctrl+C or Ctrl+Break interrupts the read with nothing read; the
    // process's handler ends the process meanwhile on another thread, so
    // give it the time to do so rather than reporting the end of input.
    if (!ok) {
      const DWORD code = ::GetLastError();
      if (code != ERROR_OPERATION_ABORTED) return failure(code);
    }
    if (++idle > 10) {
      InputByte end;
      end.kind = InputByte::kEnd;
      return end;
    }
    ::Sleep(100);
  }
  DWORD count = 1;
  if (IS_HIGH_SURROGATE(units[0])) {
    DWORD got = 0;
    if (::ReadConsoleW(console, units + 1, 1, &got, nullptr) && got == 1) count = 2;
  }
  // Ctrl+Z is how a console user ends the input.
  if (units[0] == 0x1A) {
    InputByte end;
    end.kind = InputByte::kEnd;
    return end;
  }
  PendingInput& queue = pending();
  queue.bytes = narrow(std::wstring_view(units, count));
  queue.next = 0;
  InputByte result;
  result.kind = InputByte::kByte;
  return result;
}

}  // namespace

bool writeStandardOutput(std::string_view bytes) { return writeStandard(STD_OUTPUT_HANDLE, bytes); }

bool writeStandardError(std::string_view bytes) { return writeStandard(STD_ERROR_HANDLE, bytes); }

InputByte readStandardInputByte() {
  PendingInput& queue = pending();
  if (queue.next >= queue.bytes.size()) {
    HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return failure(ERROR_INVALID_HANDLE);
    if (isConsole(handle)) {
      InputByte character = readConsoleCharacter(handle);
      if (character.kind != InputByte::kByte) return character;
    } else {
      // Redirected: the bytes as they come, one at a time.
      unsigned char c;
      DWORD got = 0;
      InputByte result;
      if (!::ReadFile(handle, &c, 1, &got, nullptr)) {
        const DWORD code = ::GetLastError();
        // The writer of a pipe has closed its end.
        if (code == ERROR_BROKEN_PIPE) return result;
        return failure(code);
      }
      if (got == 0) return result;
      result.kind = InputByte::kByte;
      result.byte = c;
      return result;
    }
  }
  InputByte result;
  result.kind = InputByte::kByte;
  result.byte = static_cast<unsigned char>(queue.bytes[queue.next++]);
  return result;
}

}  // namespace jumpbot::platform
