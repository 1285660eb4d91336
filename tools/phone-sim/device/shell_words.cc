// Splitting a phone's shell command line and matching its wildcard (see shell_words.h).
#include "phone-sim/device/shell_words.h"

#include <algorithm>

namespace jumpbot::sim {

std::vector<std::string> splitWords(std::string_view command) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < command.size()) {
    const std::size_t start = command.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    // The last word may have no space after it; find then gives npos, which min turns into the end
    // of the command.
    const std::size_t end = std::min(command.find(' ', start), command.size());
    words.emplace_back(command.substr(start, end - start));
    at = end;
  }
  return words;
}

// Text before the first star must begin the name; the rest of the pattern is then tried
// recursively at each later position. For "a*c" and "abc", "c" fails against "bc" and then matches
// "c".
bool matchesPattern(std::string_view pattern, std::string_view name) {
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == name;
  if (!name.starts_with(pattern.substr(0, star))) return false;
  const std::string_view rest = pattern.substr(star + 1);
  // Reaching name.size() lets a final star match nothing, as "a*" does for "a".
  for (std::size_t skip = star; skip <= name.size(); ++skip) {
    if (matchesPattern(rest, name.substr(skip))) return true;
  }
  return false;
}

}  // namespace jumpbot::sim
