// A Windows child's command line, each argument quoted as the C runtime reads it back.
#include "platform/command-line-win32.h"

namespace jumpbot::platform {

namespace {

void appendQuoted(const std::wstring& arg, std::wstring* line) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    *line += arg;
    return;
  }
  *line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there each one is doubled,
    // and one more escapes the quote itself.
    if (c == L'"') {
      line->append(backslashes * 2 + 1, L'\\');
    } else {
      line->append(backslashes, L'\\');
    }
    backslashes = 0;
    *line += c;
  }
  // The closing quote must not be escaped by backslashes at the end.
  line->append(backslashes * 2, L'\\');
  *line += L'"';
}

}  // namespace

std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& args) {
  // The first word ends at the next quote, without escapes.
  std::wstring line = L"\"" + program + L"\"";
  for (const std::wstring& arg : args) {
    line += L' ';
    appendQuoted(arg, &line);
  }
  return line;
}

}  // namespace jumpbot::platform
