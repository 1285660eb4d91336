#pragma once

// The screen analysis's texts: the locators' not-found lines, the press
// line, and the decoder's errors.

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

// The decoder's error for an empty or cut-short PNG.
inline constexpr std::string_view kUnexpectedEofText = "unexpected EOF";
// What stands before the reason of malformed PNG data.
inline constexpr std::string_view kInvalidFormatPrefix = "png: invalid format: ";
// The error for data that is no PNG at all.
inline constexpr std::string_view kNotPngText = "png: invalid format: not a PNG file";
// What stands before a PNG feature that is refused.
inline constexpr std::string_view kUnsupportedFeaturePrefix = "png: unsupported feature: ";
// The refused features.
inline constexpr std::string_view kImageTooLargeText = "png: unsupported feature: image too large";
inline constexpr std::string_view kUnknownCriticalChunkText =
    "png: unsupported feature: unknown critical chunk";
inline constexpr std::string_view kChunkLimitsText =
    "png: unsupported feature: ancillary chunks beyond the decoder's limits";
inline constexpr std::string_view kOutOfMemoryText =
    "png: unsupported feature: image or chunks too large for memory";
inline constexpr std::string_view kNoDecoderText = "png: unsupported feature: out of memory";
inline constexpr std::string_view kTooNarrowText =
    "png: unsupported feature: image too narrow to widen to 720 pixels";

// The faults of broken invariants: a colour read in the wrong pixel model,
// and a landing point chosen from no candidates.
inline constexpr std::string_view kWrongPixelModelText =
    "getRGB: colour value is not in the image's pixel model";
inline constexpr std::string_view kNoLandingRunText =
    "selectLandingRun: no landing run to choose from";

}  // namespace jumpbot
