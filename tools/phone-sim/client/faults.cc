/*
 * Turns the texts of the fault, press-scale and noise settings into values, and applies them to
 * calls. The parsers give nullopt for malformed text, which keeps it apart from the empty text's
 * default. failsNow compares a parsed setting with a call number, counted from 1 as countCall
 * gives it. Those counts live in a file of the home, so they carry on from one process to the
 * next.
 */
#include "phone-sim/client/faults.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include "base/fault.h"
#include "platform/console.h"

namespace jumpbot::sim {

namespace {

// A decimal of 1 or more ASCII digits that fits in a signed 64-bit integer.
std::optional<std::int64_t> parseCount(std::string_view text) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The digit test is needed because from_chars would take a leading "-". The empty text is tested
  // apart, since all_of is true on an empty range.
  if (text.empty() || !std::all_of(text.begin(), text.end(), digit)) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone can still be too big: "9223372036854775808" is one past the range and gives
  // nullopt, not a clamped value.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool isFailable(std::string_view command) {
  return std::find(std::begin(kFailableCommands), std::end(kFailableCommands), command) !=
         std::end(kFailableCommands);
}

}  // namespace

std::optional<FailSetting> parseFailSetting(std::string_view text, std::string* error) {
  FailSetting setting;
  if (text.empty()) return setting;
  // Without a colon, substr(0, npos) takes the whole text: "swipe" keeps onCall at 0, while
  // "swipe:3" splits into "swipe" and 3.
  const std::size_t colon = text.find(':');
  const std::string_view command = text.substr(0, colon);
  if (!isFailable(command)) {
    *error = "JUMPSIM_FAIL: unknown command \"" + std::string(command) +
             "\" (rm, screencap, pull or swipe)";
    return std::nullopt;
  }
  setting.command = command;
  if (colon != std::string_view::npos) {
    const std::optional<std::int64_t> n = parseCount(text.substr(colon + 1));
    // Zero is refused because onCall 0 means every call. "swipe:" fails here too, as its number is
    // empty.
    if (!n || *n < 1) {
      *error = "JUMPSIM_FAIL: the call number \"" + std::string(text.substr(colon + 1)) +
               "\" is not a decimal from 1 up";
      return std::nullopt;
    }
    setting.onCall = *n;
  }
  return setting;
}

bool failsNow(const FailSetting& setting, std::string_view command, std::int64_t callNumber) {
  if (setting.command.empty() || setting.command != command) return false;
  return setting.onCall == 0 || setting.onCall == callNumber;
}

std::optional<double> parsePressScale(std::string_view text) {
  if (text.empty()) return 1.0;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view("0") : text.substr(dot + 1);
  // A second point ends up in the fraction, so "1.2.3" fails on "2.3"; "2." and ".5" fail on an
  // empty side.
  if (whole.empty() || fraction.empty() || !std::all_of(whole.begin(), whole.end(), digit) ||
      !std::all_of(fraction.begin(), fraction.end(), digit)) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // Text of the right form can still have no usable value: "0.0" is not positive, and 400 nines
  // overflow a double.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value <= 0) {
    return std::nullopt;
  }
  return value;
}

std::int64_t scaledPress(std::int64_t ms, double scale) {
  // Skips the trip through double, which cannot hold each integer above 2^53: 9007199254740993
  // would come back as 9007199254740992.
  if (scale == 1) return ms;
  const double held = std::round(static_cast<double>(ms) * scale);
  // 2^63 is exact in a double; anything at or past it is held to the range.
  constexpr double kLimit = 9223372036854775808.0;
  // Casting a double outside the range of int64_t is undefined, so both ends are caught before the
  // cast.
  if (held >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (held <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(held);
}

// Reads all counts, raises one and rewrites the file. The caller must keep other calls off the
// home meanwhile, or two calls could get the same number.
std::int64_t countCall(const SimHome& home, std::string_view command) {
  const std::string path = home.path(kCountersFile);
  std::map<std::string, std::int64_t, std::less<>> counts;
  if (const std::optional<std::string> text = readFileIfPresent(path)) {
    for (const std::string_view line : completeLines(*text, path)) {
      const std::size_t space = line.find(' ');
      const std::optional<std::int64_t> n =
          space == std::string_view::npos ? std::nullopt : parseCount(line.substr(space + 1));
      if (!n) throw Fault(path + ": malformed line \"" + std::string(line) + "\"");
      counts[std::string(line.substr(0, space))] = *n;
    }
  }
  // A command not yet in the map starts at 0, so its first call gets 1.
  std::int64_t& count = counts[std::string(command)];
  ++count;
  const std::int64_t number = count;
  std::string text;
  for (const auto& [name, n] : counts) text += name + " " + std::to_string(n) + "\n";
  replaceFile(path, text);
  return number;
}

std::optional<bool> parseNoiseSetting(std::string_view text) {
  if (text.empty() || text == "0") return false;
  if (text == "1") return true;
  return std::nullopt;
}

void writeNoise(std::string_view command) {
  // 96 lines of 1 KiB on each stream: more than the 64 KiB of a Linux pipe.
  constexpr int kLines = 96;
  constexpr std::size_t kLineBytes = 1024;
  for (int i = 1; i <= kLines; ++i) {
    // Taking turns fills both pipes: a reader that waits for one stream to end leaves the other
    // full after 64 of its lines.
    for (const bool toOutput : {true, false}) {
      std::string line = "jumpsim: " + std::string(command) + ": noise " + std::to_string(i) +
                         " of " + std::to_string(kLines) +
                         (toOutput ? " on standard output " : " on standard error ");
      // Cuts a long line as well as padding a short one, so that with the newline each has exactly
      // 1024 bytes.
      line.resize(kLineBytes - 1, '.');
      line += '\n';
      // Noise is best effort: a closed stream changes nothing.
      if (toOutput) {
        (void)platform::writeStandardOutput(line);
      } else {
        (void)platform::writeStandardError(line);
      }
    }
  }
}

}  // namespace jumpbot::sim
