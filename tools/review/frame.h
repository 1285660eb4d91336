// One frame of the review's contact sheet: a screenshot at half size, marked and captioned.
#pragma once

// One frame of the review's contact sheet: the reduced screenshot at half
// size with the band that the locators skip shaded, the piece and the
// landing point marked with their coordinates and joined by a line, and a
// caption below.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"
#include "locate/landing.h"
#include "locate/locate.h"
#include "draw/picture.h"

namespace jumpbot::review {

// The review draws with the tools' pictures and colours.
using draw::Picture;
using draw::Rgb8;

// The frame's width: the 720-pixel-wide reduced screenshot at half size.
inline constexpr std::int64_t kFrameWidth = 360;
// Pixels of the reduced screenshot per pixel of the frame, each way.
inline constexpr std::int64_t kThumbnailScale = 2;

// The colours of the piece's mark and of the landing point's, which
// nothing else in a frame has.
inline constexpr Rgb8 kPieceMark = draw::kPieceMark;
inline constexpr Rgb8 kTargetMark{0, 255, 0};
// The landing face's centre and side corners (with --landing).
inline constexpr Rgb8 kLandingMark{0, 230, 255};
// The line between them and the shade of the skipped band.
inline constexpr Rgb8 kJumpLine{255, 215, 0};
inline constexpr Rgb8 kBandShade{40, 90, 220};

// The caption's ground.
inline constexpr Rgb8 kCaptionGround{24, 24, 28};
// Caption colours: the file, plain facts, agreement, disagreement, faults.
inline constexpr Rgb8 kCaptionName{245, 245, 245};
inline constexpr Rgb8 kCaptionText{200, 200, 205};
inline constexpr Rgb8 kCaptionAgrees{120, 225, 120};
inline constexpr Rgb8 kCaptionDiffers{255, 175, 60};
inline constexpr Rgb8 kCaptionFault{255, 110, 110};

// Glyph cells of the caption and the labels are squares of this many
// pixels; a caption line holds kCaptionColumns characters.
inline constexpr int kCaptionCell = 2;
inline constexpr std::size_t kCaptionColumns = 29;

// One line of a caption: printable ASCII and its colour.
struct CaptionLine {
  std::string text;
  Rgb8 colour = kCaptionText;
};

// Where the reduced screenshot's pixel `p` lies in its frame.
inline Point framePoint(Point p) { return {p.x / kThumbnailScale, p.y / kThumbnailScale}; }

// `reduced` at half size (each frame pixel the mean of up to 2 x 2 pixels,
// the colour as the picture shows over black; grey as grey), with its rows
// 0 to rowLimit(height), which the locators skip, shaded and their last row
// drawn solid.
Picture thumbnailOf(const Image& reduced);

// The frame of a screenshot: `thumbnail` (nullopt for a screenshot that
// could not be read: a dark panel takes its place), the marks of `points`
// when given, those of the landing face `face` when given (a ring on its
// centre, a cross on each side corner, over the other marks), and
// `caption` below.
Picture drawFrame(std::optional<Picture> thumbnail, const std::optional<JumpPoints>& points,
                  const std::vector<CaptionLine>& caption,
                  const std::optional<LandingFace>& face = std::nullopt);

// `text` made printable (see printableText) and broken into lines of at
// most `columns` characters, at blanks where it can be.
std::vector<std::string> wrapText(std::string_view text, std::size_t columns = kCaptionColumns);

}  // namespace jumpbot::review
