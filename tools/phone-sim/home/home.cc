// The simulated phone's state directory: opened under its lock, files replaced whole.
#include "phone-sim/home/home.h"

#include <cstdio>
#include <random>
#include <utility>

#include "base/fault.h"
#include "platform/clock.h"

namespace jumpbot::sim {

namespace {

// A name for a temporary file beside `path` that no other writer picks: the
// file name behind a dot, with the time and a random number. Its name never
// ends in ".png", so no pattern for screenshots matches it.
std::string temporaryPathFor(const std::string& path) {
  // The temporary file stays in the target's directory, so the later rename does not cross file
  // systems. For "frames/a.png" the parts are "frames/" and "a.png", and the result starts with
  // "frames/.a.png.tmp-"; a path without a slash gives a name in the working directory.
  const std::size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  static std::random_device device;
  // The longest suffix is 5 + 16 + 1 + 8 = 30 characters and a terminator, so it is not cut short.
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".tmp-%llx-%08x",
                static_cast<unsigned long long>(platform::unixNanoseconds()),
                static_cast<unsigned>(device()));
  return directory + "." + name + suffix;
}

}  // namespace

SimHome SimHome::open(const std::string& root) {
  // The root has to exist before the lock can be taken, since the lock file lives inside it.
  platform::Status status = platform::createDirectories(root);
  if (!status.ok()) throw Fault(status);
  platform::FileLock lock =
      platform::FileLock::acquire(root + "/" + std::string(kLockFile), &status);
  if (!status.ok()) throw Fault(status);
  // From here the lock belongs to home, so the folders are made while it is held, and a Fault in
  // the loop gives it up as home is destroyed.
  SimHome home(root, std::move(lock));
  for (std::string_view folder : {kSdcardDir, kFramesDir}) {
    status = platform::createDirectories(home.path(folder));
    if (!status.ok()) throw Fault(status);
  }
  return home;
}

std::string SimHome::path(std::string_view name) const {
  std::string result = root_;
  result += '/';
  result += name;
  return result;
}

std::optional<std::string> readFileIfPresent(const std::string& path) {
  platform::Status status;
  platform::File file = platform::File::openForReading(path, &status);
  if (!status.ok()) {
    if (status.absent()) return std::nullopt;
    throw Fault(status);
  }
  std::vector<unsigned char> bytes;
  status = file.readToEnd(&bytes);
  if (!status.ok()) throw Fault(status);
  // An empty file gives an empty string, which callers can tell apart from the nullopt of a
  // missing one.
  return std::string(bytes.begin(), bytes.end());
}

void replaceFile(const std::string& path, const std::function<bool(platform::File&)>& write) {
  const std::string temporary = temporaryPathFor(path);
  platform::Status status;
  platform::File file = platform::File::createTruncated(temporary, &status);
  if (!status.ok()) throw Fault(status);
  const bool written = write(file);
  // The file is closed even when write gave false, and always before the rename, so an error that
  // shows only on closing keeps the old content in place.
  status = file.close();
  if (written && status.ok()) status = platform::renameReplacing(temporary, path);
  if (!written || !status.ok()) {
    (void)platform::removeEntry(temporary);  // best effort: the failure that follows says it all
    // A false from write is reported first; status then holds only the result of closing and says
    // nothing about the failed write.
    if (!written) throw Fault("write " + temporary + ": failed");
    throw Fault(status);
  }
}

void replaceFile(const std::string& path, std::string_view bytes) {
  // The lambda keeps only a view, which is enough because it runs before this call returns.
  replaceFile(path,
              [bytes](platform::File& file) { return file.writeAll(bytes.data(), bytes.size()); });
}

std::string callLogLine(std::int64_t unixMilliseconds, const std::vector<std::string>& args,
                        int exitStatus) {
  std::string line = std::to_string(unixMilliseconds);
  for (const std::string& arg : args) {
    line += '\t';
    for (const char c : arg) {
      switch (c) {
        // The backslash is escaped as well, so that a real tab (written as backslash, t) differs
        // from an argument that already held those two characters (written as two backslashes, t).
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += c;
      }
    }
  }
  // The tab is written even without arguments, so the status is always the last field: time 5 and
  // status 0 give 5, tab, 0.
  line += '\t';
  line += std::to_string(exitStatus);
  line += '\n';
  return line;
}

void appendCallLog(const SimHome& home, std::int64_t unixMilliseconds,
                   const std::vector<std::string>& args, int exitStatus) {
  const std::string path = home.path(kCallLogFile);
  platform::Status status;
  platform::File log = platform::File::openForAppend(path, &status);
  if (!status.ok()) throw Fault(status);
  if (!log.writeOnce(callLogLine(unixMilliseconds, args, exitStatus))) {
    throw Fault("write " + path + ": failed");
  }
  // Closing can still report a failure after the write succeeded, so its status counts too.
  status = log.close();
  if (!status.ok()) throw Fault(status);
}

std::vector<std::string_view> completeLines(std::string_view text, const std::string& path) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // The views point into text, whose storage must outlive them. Empty lines are kept: "a\n\nb\n"
    // gives "a", "" and "b", while an empty text gives no lines and no Fault.
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) throw Fault(path + ": unfinished line");
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace jumpbot::sim
