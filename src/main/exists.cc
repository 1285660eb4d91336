/*
 * Maps a file status query to a bool, writing *error only when the query fails for a reason other
 * than absence.
 */
#include "main/exists.h"

#include "platform/fs.h"

namespace jumpbot {

bool exists(const std::string& path, std::string* error) {
  const platform::Status status = platform::fileStatus(path);
  if (status.ok()) return true;
  if (status.absent) return false;
  if (error != nullptr) *error = status.error;
  return true;
}

}  // namespace jumpbot
