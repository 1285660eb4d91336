// The phone's failures on demand, its touch that runs long or short, and the count of calls (see faults.h).
#include "phone-sim/device/faults.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include "base/fault.h"

namespace jumpbot::sim {

namespace {

// A decimal of 1 or more ASCII digits that fits in a signed 64-bit integer.
std::optional<std::int64_t> parseCount(std::string_view text) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Refuses signs and spaces before from_chars sees them, as it would read "-3" as a number.
  if (text.empty() || !std::all_of(text.begin(), text.end(), digit)) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// drop-pull is not in kFailableCommands but takes a call number as they do, so it is let through
// here.
bool isFailable(std::string_view command) {
  return std::find(std::begin(kFailableCommands), std::end(kFailableCommands), command) !=
             std::end(kFailableCommands) ||
         command == kDropPull;
}

}  // namespace

std::optional<FailSetting> parseFailSetting(std::string_view text, std::string* error) {
  FailSetting setting;
  if (text.empty()) return setting;
  const std::size_t colon = text.find(':');
  const std::string_view command = text.substr(0, colon);
  // These two faults hold for the phone as a whole, not for one command's calls.
  const bool whole = command == kUnauthorized || command == kFull;
  if (!isFailable(command) && !whole) {
    *error = "JUMPSIM_FAIL: unknown command \"" + std::string(command) +
             "\" (rm, screencap, pull, swipe, unauthorized, drop-pull or full)";
    return std::nullopt;
  }
  setting.command = command;
  // A number would have no calls to count, so "full:2" is an error and the number is not silently
  // dropped. Even a bare "full:" is refused.
  if (colon != std::string_view::npos && whole) {
    *error = "JUMPSIM_FAIL: " + std::string(command) + " takes no call number";
    return std::nullopt;
  }
  if (colon != std::string_view::npos) {
    const std::optional<std::int64_t> n = parseCount(text.substr(colon + 1));
    // "rm:0" must not pass: stored as onCall 0 it would fail every call.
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
  // An empty setting matches nothing, not even an empty command name.
  if (setting.command.empty() || setting.command != command) return false;
  return setting.onCall == 0 || setting.onCall == callNumber;
}

// Works on the same count as failsNow for "pull": with "drop-pull:2" the first pull is whole and
// the second is marked as cut. pullFile asks this last, so a pull of a missing file uses up a
// number but has no link to cut.
bool dropsPull(const FailSetting& setting, std::int64_t pullNumber) {
  if (setting.command != kDropPull) return false;
  return setting.onCall == 0 || setting.onCall == pullNumber;
}

std::optional<double> parsePressScale(std::string_view text) {
  if (text.empty()) return 1.0;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view("0") : text.substr(dot + 1);
  // Checking the form by hand keeps out what from_chars would accept, such as "-1", "inf" and
  // "nan".
  if (whole.empty() || fraction.empty() || !std::all_of(whole.begin(), whole.end(), digit) ||
      !std::all_of(fraction.begin(), fraction.end(), digit)) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // Catches well-formed text whose value is zero or does not fit in a double.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value <= 0) {
    return std::nullopt;
  }
  return value;
}

std::int64_t scaledPress(std::int64_t ms, double scale) {
  if (scale == 1) return ms;
  // Halves round away from zero: 5 ms at 0.5 is 2.5 and becomes 3; 300 ms at 1.08 becomes 324.
  const double held = std::round(static_cast<double>(ms) * scale);
  // 2^63 is exact in a double; anything at or past it is held to the range.
  constexpr double kLimit = 9223372036854775808.0;
  // The largest int64_t is 2^63 - 1, which a double cannot hold, so the test is against 2^63
  // itself and includes equality.
  if (held >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (held <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(held);
}

// Callers count before they ask whether the call fails, so a call made to fail has a number too.
// With "rm:2" the second rm fails and the third goes ahead.
std::int64_t countCall(const SimHome& home, std::string_view command) {
  const std::string path = home.path(kCountersFile);
  std::map<std::string, std::int64_t, std::less<>> counts;
  if (const std::optional<std::string> text = readFileIfPresent(path)) {
    for (const std::string_view line : completeLines(*text, path)) {
      const std::size_t space = line.find(' ');
      const std::optional<std::int64_t> n =
          space == std::string_view::npos ? std::nullopt : parseCount(line.substr(space + 1));
      // A malformed line raises the Fault before anything is written, so the counters file stays
      // as it was; a missing file just means no counts yet.
      if (!n) throw Fault(path + ": malformed line \"" + std::string(line) + "\"");
      counts[std::string(line.substr(0, space))] = *n;
    }
  }
  std::int64_t& count = counts[std::string(command)];
  ++count;
  const std::int64_t number = count;
  std::string text;
  // Writes one "name count" line per command, sorted by name as the map keeps them. Reading splits
  // at the first space, so a name must not contain one.
  for (const auto& [name, n] : counts) text += name + " " + std::to_string(n) + "\n";
  replaceFile(path, text);
  return number;
}

}  // namespace jumpbot::sim
