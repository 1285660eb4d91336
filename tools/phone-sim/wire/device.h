// What a phone does for the host behind the wire: its shell commands and its files.
#pragma once

// What a phone does for the host, behind the wire: its shell commands and
// its files. The wire calls it once per command or file, never per byte.

#include <cstdint>
#include <string>
#include <string_view>

namespace jumpbot::wire {

// An error of a file operation, by the errno value Linux gives it (the
// number that goes on the wire).
enum class FileError : std::uint32_t {
  kNone = 0,
  kNoEntry = 2,        // ENOENT
  kInputOutput = 5,    // EIO
  kAccessDenied = 13,  // EACCES
  kIsDirectory = 21,   // EISDIR
  kNoSpace = 28,       // ENOSPC
  kNameTooLong = 36,   // ENAMETOOLONG
};

// The text Linux gives the error ("No such file or directory").
std::string_view fileErrorText(FileError error);

// What a shell command did.
struct ShellOutcome {
  std::string standardOutput;
  std::string standardError;
  std::uint8_t exitStatus = 0;
};

// A path's status on the phone.
struct FileStatus {
  FileError error = FileError::kNone;
  std::uint32_t mode = 0;  // type and permission bits (0100644: a file)
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // Unix seconds
};

// A file's bytes, or why they could not be read.
struct FileRead {
  FileError error = FileError::kNone;
  std::string bytes;
  // The link goes down halfway through sending them (a fault of the
  // device's own).
  bool cutLink = false;
};

// The phone's side of the services. The wire serves one connection at a
// time and calls these from one thread.
class Device {
 public:
  virtual ~Device() = default;

  // Runs the shell command line `command` ("screencap -p /sdcard/jump.png").
  virtual ShellOutcome shell(std::string_view command) = 0;

  // The status of the file or directory at the phone's path `path`.
  virtual FileStatus stat(std::string_view path) = 0;

  // The whole content of the file at `path`.
  virtual FileRead readFile(std::string_view path) = 0;

  // Makes the file at `path` hold `bytes`, with the permission bits of
  // `mode`.
  virtual FileError writeFile(std::string_view path, std::string_view bytes,
                              std::uint32_t mode) = 0;
};

}  // namespace jumpbot::wire
