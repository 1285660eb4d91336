// The texts of the file errors a device reports.

#include "phone-sim/wire/device.h"

namespace jumpbot::wire {

// Picks a fixed text for each FileError; a value that matches no enumerator falls past the switch
// to "Unknown error". The views returned point at string literals, so they stay valid for the
// whole run.
std::string_view fileErrorText(FileError error) {
  switch (error) {
    case FileError::kNone: return "Success";
    case FileError::kNoEntry: return "No such file or directory";
    case FileError::kInputOutput: return "I/O error";
    case FileError::kAccessDenied: return "Permission denied";
    case FileError::kIsDirectory: return "Is a directory";
    case FileError::kNoSpace: return "No space left on device";
    case FileError::kNameTooLong: return "File name too long";
  }
  return "Unknown error";
}

}  // namespace jumpbot::wire
