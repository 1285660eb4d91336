// Temporary directories, file kinds and modes for tests, on Windows.
#include "testing/files.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "platform/wide-win32.h"

namespace jumpbot::test {

using platform::narrow;
using platform::systemPath;

namespace {

// Removes `path` and everything below it, read-only entries included.
void removeTree(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A link to a directory is removed itself, not what it points to.
  if (directory && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        // The listing includes "." and "..": following them would recurse without end or climb out
        // of the tree.
        if (name != L"." && name != L"..") removeTree(path + L"\\" + name);
      } while (::FindNextFileW(find, &entry));
      ::FindClose(find);
    }
  }
  // The search handle is closed by now; an open one could keep the directory from being removed.
  // RemoveDirectoryW also removes a directory link without touching its target.
  if (directory) {
    ::RemoveDirectoryW(path.c_str());
  } else {
    ::DeleteFileW(path.c_str());
  }
}

}  // namespace

TempDir::TempDir() {
  std::wstring base(MAX_PATH + 1, L'\0');
  const DWORD n = ::GetTempPathW(static_cast<DWORD>(base.size()), base.data());
  if (n == 0 || n > base.size()) throw std::runtime_error("GetTempPath failed");
  base.resize(n);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // The process id separates programs running at once, the counter separates the objects and
    // attempts of this one, and the clock makes a clash with directories left by an earlier
    // process of the same id unlikely.
    const std::wstring candidate =
        base + L"jumpbot-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
        std::to_wstring(counter++) + L"-" + std::to_wstring(::GetTickCount64() % 100000);
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = narrow(candidate);
      return;
    }
    // Only a name already taken is worth another attempt; a new name would not cure a missing or
    // unwritable parent.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() { removeTree(systemPath(path_)); }

bool isDirectory(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isRegularFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

void makeDirectory(const std::string& path) {
  if (!::CreateDirectoryW(systemPath(path).c_str(), nullptr)) {
    throw std::runtime_error("mkdir failed: " + path);
  }
}

// Windows keeps one permission of its own: the read-only attribute, set
// when the owner may not write.
void setMode(const std::string& path, unsigned mode) {
  const std::wstring wide = systemPath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // Only the owner's write bit, 0200, matters: 0644 clears read-only, 0444 sets it.
  const DWORD wanted = (mode & 0200) != 0 ? attributes & ~FILE_ATTRIBUTE_READONLY
                                          : attributes | FILE_ATTRIBUTE_READONLY;
  if (wanted != attributes) ::SetFileAttributesW(wide.c_str(), wanted);
}

int modeOf(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return readOnly ? 0555 : 0777;
  return readOnly ? 0444 : 0666;
}

}  // namespace jumpbot::test
