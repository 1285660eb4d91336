// One frame of the review's sheet: the thumbnail, its band, marks, labels and caption.
#include "frame.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/format.h"
#include "draw/font.h"
#include "draw/marks.h"

namespace jumpbot::review {

namespace {

using draw::kGlyphHeight;
using draw::textWidth;

constexpr Rgb8 kUnreadGround{60, 30, 30};
constexpr Rgb8 kLabelGround{0, 0, 0};
// How much the band's shade covers, of 255.
constexpr int kBandAlpha = 90;
// The panel that stands for a screenshot that could not be read.
constexpr std::int64_t kUnreadHeight = 120;
constexpr std::int64_t kCaptionPadding = 6;
// With 7 rows of 2-pixel cells this is 18 pixels: 14 of glyph and 4 of space, which drawFrame
// splits into 2 above and 2 below.
constexpr std::int64_t kCaptionLineHeight = kGlyphHeight * kCaptionCell + 4;
// A label starts this far right of its mark's centre.
constexpr std::int64_t kLabelOffset = 15;

// The marks: a ring and a cross through its centre, the centre pixel
// included, outlined in black one pixel around (the cross's arms to their
// ends' corners).
constexpr double kRingInner = 7;
constexpr double kRingOuter = 9.5;
constexpr double kCrossReach = 12;
const draw::MarkStyle kMarkStyle{
    {kRingInner, kRingOuter, 0, 0, kCrossReach},
    draw::MarkShape{kRingInner - 1, kRingOuter + 1, 1, 0, std::hypot(kCrossReach + 1, 1.0)},
    {0, 0, 0}};

// The landing face's marks: a ring on its centre, small enough to leave
// the piece's mark beside it readable, and a cross on each side corner.
const draw::MarkStyle kFaceCentreStyle{
    {4, 5.5, 0, 0, -1}, draw::MarkShape{3, 6.5, 0, 0, -1}, {0, 0, 0}};
const draw::MarkStyle kFaceCornerStyle{
    {0, -1, 0, 0, 4}, draw::MarkShape{0, -1, 1, 0, std::hypot(5.0, 1.0)}, {0, 0, 0}};

// The label "(x,y)" of the reduced screenshot's point `p`, beside its mark
// at `at` in the frame: right of it, or left where it would leave the frame.
void drawLabel(Picture& frame, Point p, Point at, Rgb8 colour) {
  const std::string text = "(" + decimalText(p.x) + "," + decimalText(p.y) + ")";
  const std::int64_t width = textWidth(text, kCaptionCell);
  const std::int64_t height = kGlyphHeight * kCaptionCell;
  std::int64_t left = at.x + kLabelOffset;
  if (left + width + 2 > frame.width) left = at.x - kLabelOffset - width;
  left = std::max<std::int64_t>(left, 2);
  const std::int64_t top = std::max<std::int64_t>(at.y - height / 2, 2);
  frame.fill(left - 2, top - 2, left + width + 2, top + height + 2, kLabelGround);
  draw::drawText(frame, text, left, top, kCaptionCell, colour);
}

}  // namespace

Picture thumbnailOf(const Image& reduced) {
  Picture thumbnail = draw::halved(draw::pictureOf(reduced));
  if (thumbnail.height > 0) {
    const std::int64_t last =
        std::min(rowLimit(reduced.height) / kThumbnailScale, thumbnail.height - 1);
    thumbnail.tintRows(0, last + 1, kBandShade, kBandAlpha);
    thumbnail.fill(0, last, thumbnail.width, last + 1, kBandShade);
  }
  return thumbnail;
}

Picture drawFrame(std::optional<Picture> thumbnail, const std::optional<JumpPoints>& points,
                  const std::vector<CaptionLine>& caption,
                  const std::optional<LandingFace>& face) {
  const std::int64_t imageHeight = thumbnail ? thumbnail->height : kUnreadHeight;
  const std::int64_t captionHeight =
      2 * kCaptionPadding + static_cast<std::int64_t>(caption.size()) * kCaptionLineHeight;
  Picture frame(kFrameWidth, imageHeight + captionHeight, kCaptionGround);
  if (thumbnail) {
    frame.paste(*thumbnail, 0, 0);
  } else {
    frame.fill(0, 0, kFrameWidth, kUnreadHeight, kUnreadGround);
  }
  if (points) {
    const Point piece = framePoint(points->jumpCube);
    const Point target = framePoint(points->target);
    // Labels and the line first, so that nothing covers a mark's centre.
    drawLabel(frame, points->jumpCube, piece, kPieceMark);
    drawLabel(frame, points->target, target, kTargetMark);
    draw::drawLine(frame, piece, target, {draw::Pen::Shape::kSquare, 2}, kJumpLine);
    draw::drawMark(frame, piece, kMarkStyle, kPieceMark);
    draw::drawMark(frame, target, kMarkStyle, kTargetMark);
  }
  if (face) {
    draw::drawMark(frame, framePoint(face->left), kFaceCornerStyle, kLandingMark);
    draw::drawMark(frame, framePoint(face->right), kFaceCornerStyle, kLandingMark);
    draw::drawMark(frame, framePoint(face->centre), kFaceCentreStyle, kLandingMark);
  }
  // The caption stays below the picture, whatever a mark near its bottom
  // drew over the caption's ground.
  frame.fill(0, imageHeight, kFrameWidth, frame.height, kCaptionGround);
  std::int64_t top = imageHeight + kCaptionPadding;
  for (const CaptionLine& line : caption) {
    draw::drawText(frame, line.text, kCaptionPadding, top + 2, kCaptionCell, line.colour);
    top += kCaptionLineHeight;
  }
  return frame;
}

std::vector<std::string> wrapText(std::string_view text, std::size_t columns) {
  const std::string printable = draw::printableText(text);
  std::vector<std::string> lines;
  std::string_view rest = printable;
  while (!rest.empty()) {
    if (rest.size() <= columns) {
      lines.emplace_back(rest);
      break;
    }
    std::size_t cut = rest.substr(0, columns + 1).rfind(' ');
    if (cut == std::string_view::npos || cut == 0) cut = columns;
    lines.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  return lines;
}

}  // namespace jumpbot::review
