// The PNG decoder's errors, and the refusals of images too large to analyse.
#pragma once

// The PNG decoder's errors, and the refusals of images too large to analyse.

#include <string_view>

namespace jumpbot {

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

}  // namespace jumpbot
