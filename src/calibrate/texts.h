// jumpbot-calibrate's texts for the user.
#pragma once

// jumpbot-calibrate's texts for the user: its usage, the lines it prints and
// logs for each jump, and its endings. Numbers are filled in with
// snprintf's conversions.

#include <string_view>

namespace jumpbot {

// The usage, printed for --help and after a usage error.
inline constexpr std::string_view kCalibrateUsageText =
    "用法: jumpbot-calibrate [--jumps N] [--coefficient C]\n"
    "  --jumps N        跳跃次数, 至少 5 (默认 20)\n"
    "  --coefficient C  起始跳跃系数 (默认 2.04)\n";

// What stands before a usage error's text on standard error.
inline constexpr std::string_view kUsageErrorText = "参数错误: ";

// The usage errors: an unknown option, an option without its value, a
// number of jumps that is not a whole number from 5 up, a coefficient that
// is not a positive number. %s is the option or the value as given.
inline constexpr std::string_view kUnknownOptionFormat = "未知选项 %s";
inline constexpr std::string_view kMissingValueFormat = "%s 需要一个值";
inline constexpr std::string_view kBadJumpsFormat = "跳跃次数 \"%s\" 不是不小于 5 的整数";
inline constexpr std::string_view kBadCoefficientFormat = "跳跃系数 \"%s\" 不是正数";

// The first line of a run: the number of jumps and the starting coefficient.
inline constexpr std::string_view kCalibrationStartFormat = "开始测量: 跳 %lld 次, 起始跳跃系数 %.2f";

// One jump whose landing was measured: its number, the aimed distance in
// pixels, the press in milliseconds, the landing's offset past (+) or short
// of (-) the face's centre along the jump, and the estimate so far.
inline constexpr std::string_view kJumpMeasuredFormat =
    "第 %lld 跳: 距离 %.1f, 按压 %lld ms, 偏移 %+.1f, 系数估计 %.3f";

// One jump whose landing could not be measured in the next screenshot; the
// estimate so far (or the coefficient used, before the first measurement).
inline constexpr std::string_view kJumpUnmeasuredFormat =
    "第 %lld 跳: 距离 %.1f, 按压 %lld ms, 落点无法测量, 系数估计 %.3f";

// One jump after which the piece could not be found: it missed.
inline constexpr std::string_view kJumpMissedFormat =
    "第 %lld 跳: 距离 %.1f, 按压 %lld ms, 没有落到平台上";

// The game ended after %lld of the jumps asked for.
inline constexpr std::string_view kGameEndedFormat = "游戏已结束, 只跳了 %lld 次";

// Too few landings were measured for a suggestion: how many there are, and
// the plea for a new game.
inline constexpr std::string_view kTooFewLandingsFormat =
    "只测到 %lld 次落地, 至少需要 5 次: 请开始新游戏后重新运行";

// The last line of a run that measured enough landings.
inline constexpr std::string_view kSuggestionFormat = "建议跳跃系数: %.2f";

}  // namespace jumpbot
