// The file system: the executable's path, file status, directories, renames, listings, File.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace jumpbot::platform {

// Sets *path to the full path of the running executable, independent of the
// working directory.
Status executablePath(std::string* path);

// The directory part of `path` in the platform's own form: everything before
// its last separator, without a trailing separator unless it is a root.
// A path without a separator gives ".".
std::string directoryOf(const std::string& path);

// Queries the file status of `path`, following links. Succeeds when any kind
// of entry is there; on failure Status::absent tells whether nothing is there.
Status fileStatus(const std::string& path);

// Which file an entry is, and whether it is a regular file.
struct FileIdentity {
  std::uint64_t volume = 0;  // POSIX: the device; Windows: the volume's serial number
  std::uint64_t index = 0;   // POSIX: the inode; Windows: the file index
  bool identified = false;   // false where the system gives none (Windows: devices, pipes)
  bool regular = false;      // a regular file (Windows: a file on a disk, no directory)
};

// Sets *identity to that of the entry at `path`, following links: any kind
// of entry, a directory or a device too. On failure Status::absent tells
// whether nothing is there.
Status fileIdentity(const std::string& path, FileIdentity* identity);

// Whether `a` and `b` are the same file (through a link or another name
// alike); never for an entry that was not identified.
inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.identified && b.identified && a.volume == b.volume && a.index == b.index;
}

// Whether something exists at `path`: true when its file status can be read,
// whatever kind of entry it is; false when the query fails because nothing is
// there; true on any other failure.
bool exists(const std::string& path);

// Creates the directory `path` and its missing parents, open to every user
// as far as the process's file-creation defaults allow.
Status createDirectories(const std::string& path);

// Renames `from` to `to` within one file system, replacing an existing `to`.
Status renameReplacing(const std::string& from, const std::string& to);

// Sets *names to the names of every entry of the directory `path` (files and
// subdirectories, without "." and ".."), in ascending byte order.
Status listDirectory(const std::string& path, std::vector<std::string>* names);

// Removes the file at `path` (a read-only one too) or the directory at `path`
// if it is empty.
Status removeEntry(const std::string& path);

// Removes the file at `path` as removeEntry does, allocating nothing and
// reporting nothing: for destructors and the ways out of a failure, which
// must not fail themselves. A path of more than 4095 bytes is left alone.
void removeFileQuietly(const char* path) noexcept;

// The reason of the failure to open for reading something that is not a
// regular file.
inline constexpr std::string_view kNotRegularFile = "not a regular file";

// An open file, closed when the object is destroyed. Every file is opened so
// that child processes do not inherit it.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens `path` for reading and appending, creating it when missing,
  // readable and writable by every user as far as the process's
  // file-creation defaults allow; every write lands at the end of the file.
  static File openForAppend(const std::string& path, Status* status);
  // Opens `path` for reading. Only a regular file (on Windows, a file on a
  // disk) is opened; anything else is refused at once, without waiting for
  // a FIFO's writer or a device, with the reason kNotRegularFile
  // ("open <path>: not a regular file").
  static File openForReading(const std::string& path, Status* status);
  // Opens `path` for writing, truncating it, or creating it readable and
  // writable by its owner only where the system keeps such permissions.
  static File createTruncated(const std::string& path, Status* status);

  bool isOpen() const { return handle_ != kClosed; }

  // Hands `bytes` to the system in a single write. True only when the whole
  // buffer was taken; a partial write counts as a failure and is not retried.
  // When `taken` is given it receives how many bytes reached the file (0
  // when the write failed).
  [[nodiscard]] bool writeOnce(std::string_view bytes, std::size_t* taken = nullptr);

  // Sets *byte to the file's last byte, or to -1 when the file is empty,
  // without moving the position that reads start from.
  Status readLastByte(int* byte);

  // Writes all of `bytes`, continuing after partial writes. True on success.
  [[nodiscard]] bool writeAll(const void* bytes, std::size_t size);

  // Writes all of `bytes` at byte `offset` of the file, over what is there
  // (a file opened for appending writes at its end instead). Where the
  // next write without an offset lands afterwards is unspecified. True on
  // success.
  [[nodiscard]] bool writeAt(std::uint64_t offset, const void* bytes, std::size_t size);

  // Appends the rest of the file, from the current position to its end, to
  // *bytes, but no more than `limit` + 1 bytes: a caller tells a file
  // longer than `limit` by what was appended, without holding all of it.
  Status readToEnd(std::vector<unsigned char>* bytes, std::size_t limit = SIZE_MAX - 1);

  // Closes the file. Closing a closed file does nothing and succeeds.
  Status close();

 private:
  static constexpr std::intptr_t kClosed = -1;
  // Closes the file, allocating nothing and reporting nothing.
  void closeQuietly() noexcept;
  explicit File(std::intptr_t handle, std::string path)
      : handle_(handle), path_(std::move(path)) {}

  std::intptr_t handle_ = kClosed;
  std::string path_;  // as opened, for error messages
};

}  // namespace jumpbot::platform
