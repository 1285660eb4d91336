// Internal to the POSIX platform layer: the permission bits of what it creates.
#pragma once

// The permission bits that the POSIX layer gives what it creates; the
// process's file-creation mask applies to each.

#include <sys/types.h>

namespace jumpbot::platform {

// Directories, debug.log and lock files: open to every user.
inline constexpr mode_t kSharedDirectoryMode = 0777;
inline constexpr mode_t kSharedFileMode = 0666;

// Files that File::createTruncated creates: the owner only.
inline constexpr mode_t kPrivateFileMode = 0600;

}  // namespace jumpbot::platform
