// The file system on Windows, through the wide calls (see fs.h).
#include "platform/fs.h"

#include <windows.h>

#include <algorithm>
#include <climits>

#include "platform/error-win32.h"
#include "platform/wide-win32.h"

namespace jumpbot::platform {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The length of the volume part that starts `path` (backslash form): "C:"
// for a drive, "\\server\share" for a network share, the same after a
// "\\?\" or "\\?\UNC\" prefix; 0 for none.
std::size_t volumeLength(const std::string& path) {
  std::size_t start = 0;
  bool unc = false;
  if (path.starts_with("\\\\?\\UNC\\")) {
    start = 8;
    unc = true;
  } else if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) {
    start = 4;
  } else if (path.starts_with("\\\\")) {
    start = 2;
    unc = true;
  }
  if (!unc) {
    if (path.size() >= start + 2 && path[start + 1] == ':') return start + 2;
    return start;
  }
  // Server, then share.
  std::size_t end = path.find('\\', start);
  if (end == std::string::npos) return path.size();
  end = path.find('\\', end + 1);
  return end == std::string::npos ? path.size() : end;
}

// The attributes of `path`, or INVALID_FILE_ATTRIBUTES.
DWORD attributesOf(const std::string& path) {
  return ::GetFileAttributesW(systemPath(path).c_str());
}

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

Status executablePath(std::string* path) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), size);
    if (n == 0) return lastErrorStatus("GetModuleFileName", "");
    if (n < size) {
      buffer.resize(n);
      break;
    }
    // Cut short: the buffer was too small.
    if (buffer.size() >= 32768 * 2)
      return systemStatus("GetModuleFileName", "", ERROR_INSUFFICIENT_BUFFER);
    buffer.resize(buffer.size() * 2);
  }
  // A program started through a "\\?\" path is named that way; the plain
  // form takes appended forward-slash parts, and systemPath puts the prefix
  // back where a path needs it.
  if (buffer.starts_with(L"\\\\?\\UNC\\")) {
    buffer = L"\\\\" + buffer.substr(8);
  } else if (buffer.starts_with(L"\\\\?\\") && buffer.size() >= 6 && buffer[5] == L':') {
    buffer = buffer.substr(4);
  }
  *path = narrow(buffer);
  return {};
}

std::string directoryOf(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '/', '\\');
  const std::size_t volume = volumeLength(p);
  const std::size_t last = p.find_last_of('\\');
  if (last == std::string::npos || last < volume) {
    return volume > 0 ? p.substr(0, volume) : std::string(".");
  }
  std::size_t end = last;
  while (end > volume && p[end - 1] == '\\') --end;
  // A root keeps its separator: "C:\", "\", "\\server\share\".
  if (end == volume) return p.substr(0, volume + 1);
  return p.substr(0, end);
}

Status fileStatus(const std::string& path) {
  const std::wstring wide = systemPath(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    return lastErrorStatus("GetFileAttributesEx", path);
  }
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return {};
  // A link: the status is that of its target, so open the target itself
  // (without any access to its content, which no sharing mode can refuse).
  HANDLE target =
      ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) return lastErrorStatus("CreateFile", path);
  ::CloseHandle(target);
  return {};
}

Status fileIdentity(const std::string& path, FileIdentity* identity) {
  // No access to the content, which no sharing mode can refuse; backup
  // semantics open a directory too.
  HANDLE handle = ::CreateFileW(systemPath(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastErrorStatus("CreateFile", path);
  *identity = {};
  Status status;
  if (::GetFileType(handle) == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(handle, &info)) {
      identity->volume = info.dwVolumeSerialNumber;
      identity->index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
      identity->identified = true;
      identity->regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    } else {
      status = lastErrorStatus("GetFileInformationByHandle", path);
    }
  }
  ::CloseHandle(handle);
  return status;
}

Status createDirectories(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && isSeparator(p.back())) p.pop_back();
  const DWORD attributes = attributesOf(p);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return systemStatus("mkdir", path, ERROR_ALREADY_EXISTS);
  }
  // Create the parent first, then this directory; the volume root is there.
  std::string backslashed = p;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  const std::size_t volume = volumeLength(backslashed);
  const std::size_t last = p.find_last_of("\\/");
  if (last != std::string::npos && last > volume) {
    const std::string parent = p.substr(0, last);
    if (parent.find_first_not_of("\\/") != std::string::npos) {
      Status parentStatus = createDirectories(parent);
      if (!parentStatus.ok()) return parentStatus;
    }
  }
  if (!::CreateDirectoryW(systemPath(p).c_str(), nullptr)) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS) return systemStatus("mkdir", path, code);
  }
  return {};
}

Status renameReplacing(const std::string& from, const std::string& to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of
  // turning into a copy.
  if (!::MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD code = ::GetLastError();
    return systemStatus("rename " + from, to, code);
  }
  return {};
}

Status listDirectory(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  std::string pattern = path;
  if (pattern.empty() || !isSeparator(pattern.back())) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileExW(systemPath(pattern).c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // A drive's empty root directory has no entries at all, not even "."
    // and "..".
    if (code == ERROR_FILE_NOT_FOUND) {
      const DWORD attributes = attributesOf(path);
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {};
      }
    }
    return systemStatus("open", path, code);
  }
  Status result;
  for (;;) {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") names->push_back(narrow(name));
    if (!::FindNextFileW(find, &entry)) {
      const DWORD code = ::GetLastError();
      if (code != ERROR_NO_MORE_FILES) result = systemStatus("readdir", path, code);
      break;
    }
  }
  ::FindClose(find);
  std::sort(names->begin(), names->end());  // std::string compares bytes
  return result;
}

Status removeEntry(const std::string& path) {
  const std::wstring wide = systemPath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return lastErrorStatus("remove", path);
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  // Neither call removes a read-only entry; the attribute is put back if the
  // removal fails all the same.
  if (readOnly) ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  const BOOL removed = directory ? ::RemoveDirectoryW(wide.c_str()) : ::DeleteFileW(wide.c_str());
  if (removed) return {};
  const DWORD code = ::GetLastError();
  if (readOnly) ::SetFileAttributesW(wide.c_str(), attributes);
  return systemStatus("remove", path, code);
}

namespace {

// Opens `path`; the handle is not inheritable (no security attributes).
// Others may read, write, rename and delete the file while it is open, as on
// POSIX systems: an interrupt removes a file still being written.
HANDLE openFile(const std::string& path, DWORD access, DWORD disposition, Status* status) {
  HANDLE handle = ::CreateFileW(systemPath(path).c_str(), access,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (status != nullptr) *status = systemStatus("open", path, code);
  } else if (status != nullptr) {
    *status = {};
  }
  return handle;
}

}  // namespace

File File::openForAppend(const std::string& path, Status* status) {
  // Append access without write access: the system puts every write at the
  // end of the file, even when other programs write to it too.
  HANDLE h = openFile(path, GENERIC_READ | FILE_APPEND_DATA, OPEN_ALWAYS, status);
  return h == INVALID_HANDLE_VALUE ? File() : File(reinterpret_cast<std::intptr_t>(h), path);
}

File File::openForReading(const std::string& path, Status* status) {
  HANDLE h = openFile(path, GENERIC_READ, OPEN_EXISTING, status);
  if (h == INVALID_HANDLE_VALUE) return File();
  File file(reinterpret_cast<std::intptr_t>(h), path);
  // A device or pipe name opens something whose reads may wait forever or
  // never end; only a file on a disk is read.
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    if (status != nullptr) *status = failedStatus("open", path, kNotRegularFile, false);
    return File();
  }
  return file;
}

File File::createTruncated(const std::string& path, Status* status) {
  // The path is copied before the file exists, so that once it does nothing
  // can fail before the File owns it.
  std::string owned = path;
  HANDLE h = openFile(path, GENERIC_WRITE, CREATE_ALWAYS, status);
  return h == INVALID_HANDLE_VALUE ? File()
                                   : File(reinterpret_cast<std::intptr_t>(h), std::move(owned));
}

bool File::writeOnce(std::string_view bytes, std::size_t* taken) {
  if (taken != nullptr) *taken = 0;
  if (!isOpen()) return false;
  if (bytes.empty()) return true;
  if (bytes.size() > MAXDWORD) return false;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(toHandle(handle_), bytes.data(), static_cast<DWORD>(bytes.size()),
                              &written, nullptr);
  if (taken != nullptr) *taken = written;
  return ok && written == bytes.size();
}

Status File::readLastByte(int* byte) {
  *byte = -1;
  if (!isOpen()) return systemStatus("read", path_, ERROR_INVALID_HANDLE);
  const HANDLE h = toHandle(handle_);
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(h, &size)) return lastErrorStatus("read", path_);
  if (size.QuadPart == 0) return {};
  // A read at an offset of its own, then the position put back.
  LARGE_INTEGER zero{};
  LARGE_INTEGER position;
  if (!::SetFilePointerEx(h, zero, &position, FILE_CURRENT)) return lastErrorStatus("read", path_);
  OVERLAPPED at{};
  const std::uint64_t offset = static_cast<std::uint64_t>(size.QuadPart - 1);
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  unsigned char last = 0;
  DWORD got = 0;
  const BOOL ok = ::ReadFile(h, &last, 1, &got, &at);
  const DWORD code = ::GetLastError();
  ::SetFilePointerEx(h, position, nullptr, FILE_BEGIN);
  if (!ok && code != ERROR_HANDLE_EOF) return systemStatus("read", path_, code);
  if (ok && got == 1) *byte = last;
  return {};
}

bool File::writeAll(const void* bytes, std::size_t size) {
  if (!isOpen()) return false;
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(toHandle(handle_), p, chunk, &written, nullptr) || written == 0) return false;
    p += written;
    size -= written;
  }
  return true;
}

bool File::writeAt(std::uint64_t offset, const void* bytes, std::size_t size) {
  if (!isOpen()) return false;
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    // On a handle opened for synchronous use the offset in OVERLAPPED
    // places the write, which then completes before WriteFile returns.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!::WriteFile(toHandle(handle_), p, chunk, &written, &at) || written == 0) return false;
    p += written;
    size -= written;
    offset += written;
  }
  return true;
}

Status File::readToEnd(std::vector<unsigned char>* bytes, std::size_t limit) {
  if (!isOpen()) return systemStatus("read", path_, ERROR_INVALID_HANDLE);
  const std::size_t most = limit + 1;
  LARGE_INTEGER size;
  LARGE_INTEGER position;
  LARGE_INTEGER zero{};
  if (::GetFileSizeEx(toHandle(handle_), &size) &&
      ::SetFilePointerEx(toHandle(handle_), zero, &position, FILE_CURRENT) &&
      size.QuadPart > position.QuadPart && size.QuadPart - position.QuadPart < INT_MAX) {
    const auto rest = static_cast<std::size_t>(size.QuadPart - position.QuadPart);
    bytes->reserve(bytes->size() + std::min(rest, most));
  }
  unsigned char chunk[65536];
  for (std::size_t got = 0; got < most;) {
    DWORD n = 0;
    const auto ask = static_cast<DWORD>(std::min<std::size_t>(sizeof chunk, most - got));
    if (!::ReadFile(toHandle(handle_), chunk, ask, &n, nullptr)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return {};
      return systemStatus("read", path_, code);
    }
    if (n == 0) break;
    bytes->insert(bytes->end(), chunk, chunk + n);
    got += n;
  }
  return {};
}

Status File::close() {
  if (!isOpen()) return {};
  HANDLE h = toHandle(handle_);
  handle_ = kClosed;
  if (!::CloseHandle(h)) return lastErrorStatus("close", path_);
  return {};
}

void File::closeQuietly() noexcept {
  if (!isOpen()) return;
  ::CloseHandle(toHandle(handle_));
  handle_ = kClosed;
}

void removeFileQuietly(const char* path) noexcept {
  wchar_t wide[4096];
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, 4096);
  if (n <= 0) return;
  ::SetFileAttributesW(wide, FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(wide);
}

}  // namespace jumpbot::platform
