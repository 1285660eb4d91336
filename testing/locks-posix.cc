// Who waits for a file lock, from Linux's /proc/locks (see locks.h).
#include "testing/locks.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace jumpbot::test {

std::optional<std::size_t> lockWaiters(const std::string& path) {
  struct stat file;
  if (::stat(path.c_str(), &file) != 0) return std::nullopt;
  std::ifstream locks("/proc/locks");
  if (!locks) return std::nullopt;
  // A waiting request reads "N: -> FLOCK  ADVISORY  WRITE pid MAJ:MIN:INODE
  // start end", the device numbers in hexadecimal.
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long long>(file.st_ino));
  std::size_t waiters = 0;
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, arrow, kind, mode, access, pid, where;
    if (fields >> number >> arrow >> kind >> mode >> access >> pid >> where && arrow == "->" &&
        where == id) {
      ++waiters;
    }
  }
  return waiters;
}

}  // namespace jumpbot::test
