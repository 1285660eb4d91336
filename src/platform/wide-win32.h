// Internal to the Windows platform layer: UTF-8 texts and paths as UTF-16 and back.
#pragma once

// Internal to the Windows platform layer: the API's UTF-8 texts and paths
// and the system's UTF-16 ones.

#include <string>
#include <string_view>

namespace jumpbot::platform {

// `utf8` as UTF-16. A byte that does not belong to a valid UTF-8 sequence
// becomes U+FFFD.
std::wstring widen(std::string_view utf8);

// `utf16` as UTF-8. An unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

// `path` (UTF-8, either separator) as a path for the system's wide calls.
// Paths too long for the classic limit are made absolute and given the
// "\\?\" prefix, which lifts the limit; shorter ones pass unchanged, so a
// relative path stays relative to the working directory.
std::wstring systemPath(std::string_view path);

}  // namespace jumpbot::platform
