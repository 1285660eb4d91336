// A small phone of files in a storage folder and a shell of a few commands.

#include "phone-sim/phone/test_device.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace jumpbot::sim {
namespace {

namespace fs = std::filesystem;
using wire::FileError;

// Splits at runs of spaces, so no word is ever empty: " rm  -f a" gives "rm", "-f" and "a". Quotes
// and backslashes have no special meaning and stay in the words.
std::vector<std::string> splitWords(std::string_view command) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < command.size()) {
    const std::size_t start = command.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    // The last word has no space after it; find then gives npos, which min turns into the
    // command's length.
    const std::size_t end = std::min(command.find(' ', start), command.size());
    words.emplace_back(command.substr(start, end - start));
    at = end;
  }
  return words;
}

// The whole word must be a number that fits a long long. "-5" passes, "12x" fails because parsing
// stops before the x, and "+5" fails because from_chars takes no plus sign.
bool isInteger(const std::string& word) {
  long long value = 0;
  const char* last = word.data() + word.size();
  const auto [end, error] = std::from_chars(word.data(), last, value);
  return !word.empty() && error == std::errc() && end == last;
}

// Whether `name` matches `pattern`, in which '*' stands for any run of
// characters.
bool matches(std::string_view pattern, std::string_view name) {
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == name;
  if (!name.starts_with(pattern.substr(0, star))) return false;
  const std::string_view rest = pattern.substr(star + 1);
  // The star is tried as standing for nothing, then for one character more each time. For
  // "jump*.png" and "jump12.png", star is 4 and the rest ".png" first matches at skip 6. The bound
  // includes name.size() so that a star at the end can take the whole remainder. Recursion handles
  // further stars.
  for (std::size_t skip = star; skip <= name.size(); ++skip) {
    if (matches(rest, name.substr(skip))) return true;
  }
  return false;
}

// Reduces the system's errors to the few the wire knows. A path that runs through a plain file
// counts as missing, and whatever has no case of its own becomes an input/output error.
FileError errorOf(const std::error_code& error) {
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
    return FileError::kNoEntry;
  }
  if (error == std::errc::permission_denied) return FileError::kAccessDenied;
  if (error == std::errc::is_a_directory) return FileError::kIsDirectory;
  if (error == std::errc::no_space_on_device) return FileError::kNoSpace;
  return FileError::kInputOutput;
}

wire::ShellOutcome failed(std::string message, std::uint8_t status) {
  return {"", std::move(message), status};
}

}  // namespace

// The length is given explicitly because the PNG holds zero bytes, and a view made from the
// pointer alone would end at the first of them.
const std::string_view kTestScreenshotPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
    "\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x12\x49\x44\x41\x54\x78\xda\x63"
    "\xf8\xcf\xc0\xc0\x00\xc2\x0c\xff\x81\x00\x00\x1f\xee\x05\xfb\xf1\xab\xba\x77\x00\x00\x00"
    "\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    75);

TestDevice::TestDevice(std::string storage) : storage_(std::move(storage)) {
  // A failure to create the folder is not reported here; it shows later, when a command or a file
  // operation finds nothing there.
  std::error_code ignored;
  fs::create_directories(storage_, ignored);
}

// Builds the local path one component at a time, dropping empty and "." parts: "/sdcard//./a"
// becomes storage_ + "/sdcard/a", and "/" is storage_ itself. On a false return `local` may hold
// half a path, so callers use it only after true.
bool TestDevice::localPath(std::string_view path, std::string* local) const {
  if (!path.starts_with('/')) return false;
  *local = storage_;
  while (!path.empty()) {
    const std::size_t slash = std::min(path.find('/'), path.size());
    const std::string_view part = path.substr(0, slash);
    // Removes the component with its slash. The last component may have none, and removing more
    // than the view holds would be undefined, hence the min.
    path.remove_prefix(std::min(slash + 1, path.size()));
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    *local += '/';
    *local += part;
  }
  return true;
}

// Dispatches on the first word. A blank command succeeds without output, and failures come back as
// an outcome with a status and a message rather than as an exception.
wire::ShellOutcome TestDevice::shell(std::string_view command) {
  const std::vector<std::string> words = splitWords(command);
  if (words.empty()) return {};
  const std::string& name = words[0];
  if (name == "rm") return remove(words);
  if (name == "screencap") return screencap(words);
  if (name == "input") {
    // Six words are "input swipe" and four coordinates; a seventh is the duration. The numbers are
    // checked only once this shape holds, so a wrong count gets the usage and a wrong word gets
    // its own message.
    const bool swipe = (words.size() == 6 || words.size() == 7) && words[1] == "swipe";
    for (std::size_t i = 2; swipe && i < words.size(); ++i) {
      if (!isInteger(words[i])) return failed("input: bad number: " + words[i] + "\n", 1);
    }
    if (!swipe) return failed("usage: input swipe <x1> <y1> <x2> <y2> [duration(ms)]\n", 1);
    return {};
  }
  if (name == "echo") {
    std::string line;
    for (std::size_t i = 1; i < words.size(); ++i) line += (i > 1 ? " " : "") + words[i];
    return {line + "\n", "", 0};
  }
  return failed("/system/bin/sh: " + name + ": inaccessible or not found\n", 127);
}

// Handles the words from left to right. A path that fails sets status 1 but does not stop the
// later ones from being removed, and -f takes effect for the paths that follow it.
wire::ShellOutcome TestDevice::remove(const std::vector<std::string>& words) {
  wire::ShellOutcome outcome;
  bool force = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-f") {
      force = true;
      continue;
    }
    std::string local;
    // Matches are collected before anything is deleted, so the folder does not change while it is
    // being iterated.
    std::vector<std::string> targets;
    if (localPath(word, &local)) {
      const fs::path where(local);
      const std::string pattern = where.filename().string();
      std::error_code error;
      if (pattern.find('*') == std::string::npos) {
        if (fs::exists(where, error)) targets.push_back(local);
      } else {
        for (const auto& entry : fs::directory_iterator(where.parent_path(), error)) {
          if (matches(pattern, entry.path().filename().string())) {
            targets.push_back(entry.path().string());
          }
        }
      }
    }
    // Also reached for a path that localPath refuses, which is therefore reported as missing.
    if (targets.empty()) {
      if (!force) {
        // Messages name the path as it was typed, pattern included, and not the local path in the
        // storage folder.
        outcome.standardError += "rm: " + word + ": No such file or directory\n";
        outcome.exitStatus = 1;
      }
      continue;
    }
    for (const std::string& target : targets) {
      std::error_code error;
      if (!fs::remove(target, error)) {
        outcome.standardError += "rm: " + word + ": " + error.message() + "\n";
        outcome.exitStatus = 1;
      }
    }
  }
  return outcome;
}

wire::ShellOutcome TestDevice::screencap(const std::vector<std::string>& words) {
  if (words.size() != 3 || words[1] != "-p") return failed("usage: screencap -p FILENAME\n", 1);
  // Going through writeFile gives the picture the same path rules and errors as a pushed file, and
  // lets a later pull find it under that path.
  const FileError error = writeFile(words[2], kTestScreenshotPng, 0644);
  if (error != FileError::kNone) {
    return failed("Error opening file: " + words[2] + " (" +
                      std::string(wire::fileErrorText(error)) + ")\n",
                  1);
  }
  return {};
}

// The modes are fixed, a directory with 0755 or a regular file with 0644, whatever permissions the
// local file has.
wire::FileStatus TestDevice::stat(std::string_view path) {
  std::string local;
  if (!localPath(path, &local)) return {FileError::kNoEntry};
  std::error_code error;
  const fs::file_status status = fs::status(local, error);
  if (error) return {errorOf(error)};
  wire::FileStatus result;
  if (fs::is_directory(status)) {
    result.mode = 040755;
  } else {
    result.mode = 0100644;
    result.size = fs::file_size(local, error);
  }
  const auto written = fs::last_write_time(local, error);
  if (!error) {
    // The file clock may have an epoch of its own, so the time is converted to the system clock
    // before its whole seconds since 1970 are taken.
    result.mtime = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::file_clock::to_sys(written).time_since_epoch())
                       .count();
  }
  return result;
}

wire::FileRead TestDevice::readFile(std::string_view path) {
  std::string local;
  if (!localPath(path, &local)) return {FileError::kNoEntry, {}};
  std::error_code error;
  // Directories are ruled out before opening, because on Linux opening one for reading can
  // succeed.
  if (fs::is_directory(local, error)) return {FileError::kIsDirectory, {}};
  std::ifstream in(local, std::ios::binary);
  if (!in) return {fs::exists(local, error) ? FileError::kAccessDenied : FileError::kNoEntry, {}};
  wire::FileRead read;
  read.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return {FileError::kInputOutput, {}};
  return read;
}

// The mode is ignored, in keeping with stat, which reports fixed ones. Existing files are
// replaced, but missing parent folders are not created.
wire::FileError TestDevice::writeFile(std::string_view path, std::string_view bytes,
                                      std::uint32_t) {
  std::string local;
  if (!localPath(path, &local)) return FileError::kNoEntry;
  std::error_code error;
  if (fs::is_directory(local, error)) return FileError::kIsDirectory;
  std::ofstream out(local, std::ios::binary | std::ios::trunc);
  // A failed open is blamed on the parent folder if that is missing, and on permissions otherwise.
  if (!out) return fs::exists(fs::path(local).parent_path(), error) ? FileError::kAccessDenied
                                                                     : FileError::kNoEntry;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a write that fails only then still shows in the
  // stream's state tested next.
  out.close();
  return out ? FileError::kNone : FileError::kNoSpace;
}

}  // namespace jumpbot::sim
