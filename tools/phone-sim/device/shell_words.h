// The words of a phone's shell command line, and its rm's one wildcard.
#pragma once

// The words of a shell command line as the phones here split it, and the
// one wildcard their rm takes.

#include <string>
#include <string_view>
#include <vector>

namespace jumpbot::sim {

// The words of `command`, split at runs of spaces (no quoting).
std::vector<std::string> splitWords(std::string_view command);

// Whether `name` matches `pattern`, in which '*' stands for any run of
// characters.
bool matchesPattern(std::string_view pattern, std::string_view name);

}  // namespace jumpbot::sim
