// Direct file reads and writes for tests, past the code under test (see files.h).
#include "testing/files.h"

#include <stdexcept>
#include <vector>

#include "platform/fs.h"

namespace jumpbot::test {

void writeFile(const std::string& path, const std::string& content, unsigned mode) {
  // A file that is there is replaced, a read-only one too (a directory is
  // not: creating the file then fails).
  if (!isDirectory(path)) (void)platform::removeEntry(path);
  platform::Status status;
  platform::File file = platform::File::createTruncated(path, &status);
  if (!status.ok()) throw std::runtime_error("cannot write " + path + ": " + status.error());
  if (!file.writeAll(content.data(), content.size()) || !file.close().ok()) {
    throw std::runtime_error("cannot write " + path);
  }
  setMode(path, mode);
}

std::string readFile(const std::string& path) {
  platform::Status status;
  platform::File file = platform::File::openForReading(path, &status);
  std::vector<unsigned char> bytes;
  if (!status.ok() || !file.readToEnd(&bytes).ok()) return std::string();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace jumpbot::test
