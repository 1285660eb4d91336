// Decimals as the simulator's settings and commands write them.
#pragma once

// Decimals as the simulator's settings and commands write them.

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace jumpbot::sim {

// A decimal of ASCII digits, with a leading "-" when `signedText`, that
// fits in T; nullopt for anything else ("+5", " 5", "0x10", "").
template <typename T>
std::optional<T> parseDecimal(std::string_view text, bool signedText) {
  const std::string_view digits =
      signedText && text.starts_with('-') ? text.substr(1) : text;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), digit)) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace jumpbot::sim
