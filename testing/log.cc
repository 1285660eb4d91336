// Log text split into lines and messages for tests (see log.h).
#include "testing/log.h"

namespace jumpbot::test {

bool startsWithHeader(const std::string& text) {
  static constexpr char kShape[] = "dddd/dd/dd dd:dd:dd ";
  static_assert(sizeof kShape - 1 == kLogHeaderSize);
  if (text.size() < kLogHeaderSize) return false;
  for (std::size_t i = 0; i < kLogHeaderSize; ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // A 'd' in the shape stands for a digit, other characters for themselves. Only the shape
    // counts, so "9999/99/99 99:99:99 " passes.
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  return true;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::vector<std::string> logMessages(const std::string& text) {
  std::vector<std::string> messages;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (startsWithHeader(line)) {
      messages.push_back(line.substr(kLogHeaderSize));
    } else if (!messages.empty()) {
      messages.back() += "\n" + line;
    }
    start = end + 1;
  }
  return messages;
}

int countPresses(const std::vector<std::string>& messages) {
  int n = 0;
  for (const std::string& m : messages) n += m.starts_with("from:") ? 1 : 0;
  return n;
}

std::string withPlainHeaders(const std::string& text) {
  std::string plain;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // end lies past the line feed here, so the copied line keeps it and the output has the same
    // line breaks as text.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    plain += startsWithHeader(line) ? "H " + line.substr(kLogHeaderSize) : line;
    start = end;
  }
  return plain;
}

}  // namespace jumpbot::test
