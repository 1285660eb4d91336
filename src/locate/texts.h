// The analysis's texts: the locators' not-found lines, the press line and the coefficient line.
#pragma once

// The analysis's texts: the locators' not-found lines, the press line and
// the coefficient line that shows the press time's factor.

#include <string_view>

namespace jumpbot {

// Logged when no piece is found: the starting point cannot be found; pack
// the debugger directory and send it to the developers.
inline constexpr std::string_view kNoJumpCubeText =
    "找不到起点，请把 debugger 目录打包发给开发者检查问题。";

// Logged when no landing point is found, with the same request.
inline constexpr std::string_view kNoTargetText =
    "找不到落脚点，请把 debugger 目录打包发给开发者检查问题。";

// The format of the press line: the piece, the landing point, the press time.
inline constexpr std::string_view kPressLineFormat = "from:%v to:%v press:%vms";

// The format of the log line that shows the coefficient read.
inline constexpr std::string_view kCoefficientLineFormat = "当前跳跃系数为 %f";

// The fault of a colour read in a pixel model other than its own.
inline constexpr std::string_view kWrongPixelModelText =
    "getRGB: colour value is not in the image's pixel model";

}  // namespace jumpbot
