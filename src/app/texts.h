// The program's own texts: the prompt, the coefficient's errors, the crash and start-up texts.
#pragma once

// The program's own texts for the user: the prompt, the coefficient's
// reading errors, the crash handler's texts and the start-up
// diagnostic. The texts of the subsystems are in their own texts.h.

#include <string>
#include <string_view>

namespace jumpbot {

// The coefficient prompt, printed without a line feed and not logged. Its
// parentheses and colon are ASCII.
inline constexpr std::string_view kCoefficientPrompt = "请输入跳跃系数(推荐值 2.04):";

// The coefficient reader's errors, each logged as the one line of an
// unreadable coefficient: a line without a number, input that ends before
// anything is typed, and anything but blanks after the number.
inline constexpr std::string_view kUnexpectedNewlineText = "unexpected newline";
inline constexpr std::string_view kEndOfInputText = "EOF";
inline constexpr std::string_view kExpectedNewlineText = "expected newline";

// The error of a number token that does not convert:
// `parsing "<token>": invalid syntax`.
inline std::string invalidSyntaxText(std::string_view token) {
  return "parsing \"" + std::string(token) + "\": invalid syntax";
}

// The error of a number token too large for a double:
// `parsing "<token>": value out of range`.
inline std::string outOfRangeText(std::string_view token) {
  return "parsing \"" + std::string(token) + "\": value out of range";
}

// The format of the crash handler's log line: the fault's text and the trace.
inline constexpr std::string_view kCrashLineFormat = "%s: %s";

// The crash text shown on the console after a fault has been logged; the
// comma is the full-width U+FF0C.
inline constexpr std::string_view kCrashText = "程序已崩溃，请保存日志后按任意键退出\n";

// The crash handler's text for a fault that is neither a Fault nor a
// standard exception.
inline constexpr std::string_view kUnknownFaultText = "unknown fault";

// What stands before a start-up fault's text on standard error.
inline constexpr std::string_view kStartupFailedText = "jumpbot: start-up failed: ";

}  // namespace jumpbot
