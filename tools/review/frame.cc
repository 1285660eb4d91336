/*
 * Turns one reduced screenshot into a captioned cell. The image is first averaged down and its top
 * rows are shaded; the frame is then composed from that picture, the labels, line and marks of the
 * points, and the caption. Points arrive in coordinates of the reduced screenshot and are scaled
 * just before drawing, so labels show the unscaled numbers. Long text is cut into lines
 * separately, before it becomes caption lines.
 */
#include "frame.h"

#include <algorithm>
#include <utility>

#include "font.h"
#include "base/format.h"

namespace jumpbot::review {

namespace {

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

// The R, G and B bytes of a stored colour as it shows over black.
Rgb8 shownColour(const Image& image, std::int64_t x, std::int64_t y) {
  const Color c = image.at(x, y);
  const auto& v = c.channels;
  switch (c.model) {
    // Premultiplied channels are already scaled by alpha, which is the same as lying over black.
    case PixelModel::kRGBA8Premultiplied:
      return {static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
              static_cast<std::uint8_t>(v[2])};
    case PixelModel::kRGBA8: {
      // A channel of 200 at alpha 128 shows as 200 * 128 / 255 = 100.
      const auto over = [&](int k) { return static_cast<std::uint8_t>(v[k] * v[3] / 255); };
      return {over(0), over(1), over(2)};
    }
    case PixelModel::kRGBA16Premultiplied:
      return {static_cast<std::uint8_t>(v[0] >> 8), static_cast<std::uint8_t>(v[1] >> 8),
              static_cast<std::uint8_t>(v[2] >> 8)};
    case PixelModel::kRGBA16: {
      const auto over = [&](int k) {
        // The product is taken in unsigned 32 bits because 65535 * 65535 fits there but overflows
        // a signed 32-bit int. The shift then keeps the high byte.
        return static_cast<std::uint8_t>((std::uint32_t{v[k]} * v[3] / 65535) >> 8);
      };
      return {over(0), over(1), over(2)};
    }
    case PixelModel::kGray8: {
      const auto g = static_cast<std::uint8_t>(v[0]);
      return {g, g, g};
    }
    case PixelModel::kGray16: {
      const auto g = static_cast<std::uint8_t>(v[0] >> 8);
      return {g, g, g};
    }
    case PixelModel::kPaletted: {
      // An index past the end of the palette shows as black instead of reading outside it.
      if (v[0] >= image.palette.size()) return {0, 0, 0};
      const PaletteEntry& e = image.palette[v[0]];
      const auto over = [&](int k) { return static_cast<std::uint8_t>(e[k] * e[3] / 255); };
      return {over(0), over(1), over(2)};
    }
  }
  return {0, 0, 0};
}

// The label "(x,y)" of the reduced screenshot's point `p`, beside its mark
// at `at` in the frame: right of it, or left where it would leave the frame.
void drawLabel(Picture& frame, Point p, Point at, Rgb8 colour) {
  const std::string text = "(" + decimalText(p.x) + "," + decimalText(p.y) + ")";
  const std::int64_t width = textWidth(text, kCaptionCell);
  const std::int64_t height = kGlyphHeight * kCaptionCell;
  std::int64_t left = at.x + kLabelOffset;
  // The 2 is the label's border. "(600,640)" is 106 pixels wide; for a mark at x 300 it would
  // start at 315 and end past 360, so it moves left to 300 - 15 - 106 = 179.
  if (left + width + 2 > frame.width) left = at.x - kLabelOffset - width;
  left = std::max<std::int64_t>(left, 2);
  // Centred on the mark's height, but low enough that the border above still fits in the frame.
  const std::int64_t top = std::max<std::int64_t>(at.y - height / 2, 2);
  frame.fill(left - 2, top - 2, left + width + 2, top + height + 2, kLabelGround);
  drawText(frame, text, left, top, kCaptionCell, colour);
}

}  // namespace

Picture thumbnailOf(const Image& reduced) {
  // Rounded up, so an odd last column or row still gets a pixel: a width of 721 gives 361. It also
  // means that each block below covers at least one source pixel, so count is not zero.
  const std::int64_t width = (reduced.width + kThumbnailScale - 1) / kThumbnailScale;
  const std::int64_t height = (reduced.height + kThumbnailScale - 1) / kThumbnailScale;
  Picture thumbnail(width, height, {0, 0, 0});
  for (std::int64_t y = 0; y < height; ++y) {
    std::uint8_t* out = thumbnail.row(y);
    for (std::int64_t x = 0; x < width; ++x, out += 3) {
      int sum[3] = {0, 0, 0};
      int count = 0;
      for (std::int64_t sy = y * kThumbnailScale;
           sy < std::min((y + 1) * kThumbnailScale, reduced.height); ++sy) {
        for (std::int64_t sx = x * kThumbnailScale;
             sx < std::min((x + 1) * kThumbnailScale, reduced.width); ++sx) {
          const Rgb8 c = shownColour(reduced, sx, sy);
          for (int k = 0; k < 3; ++k) sum[k] += c[static_cast<std::size_t>(k)];
          ++count;
        }
      }
      // Adding half the count rounds to the nearest value: a sum of 10 over 4 pixels gives (10 +
      // 2) / 4 = 3.
      for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>((sum[k] + count / 2) / count);
    }
  }
  if (height > 0) {
    // The limit is halved like the rows and held inside the picture. The row is included in the
    // shade, hence the last + 1 below, and is then painted over solid.
    const std::int64_t last = std::min(rowLimit(reduced.height) / kThumbnailScale, height - 1);
    thumbnail.tintRows(0, last + 1, kBandShade, kBandAlpha);
    thumbnail.fill(0, last, width, last + 1, kBandShade);
  }
  return thumbnail;
}

Picture drawFrame(std::optional<Picture> thumbnail, const std::optional<JumpPoints>& points,
                  const std::vector<CaptionLine>& caption) {
  const std::int64_t imageHeight = thumbnail ? thumbnail->height : kUnreadHeight;
  // Three caption lines take 2 * 6 + 3 * 18 = 66 pixels.
  const std::int64_t captionHeight =
      2 * kCaptionPadding + static_cast<std::int64_t>(caption.size()) * kCaptionLineHeight;
  // The frame starts out in the caption's ground, so a thumbnail narrower than the frame leaves
  // that colour beside it.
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
    drawLine(frame, piece, target, 2, kJumpLine);
    drawMark(frame, piece, kPieceMark);
    drawMark(frame, target, kTargetMark);
  }
  // The caption stays below the picture, whatever a mark near its bottom
  // drew over the caption's ground.
  frame.fill(0, imageHeight, kFrameWidth, frame.height, kCaptionGround);
  std::int64_t top = imageHeight + kCaptionPadding;
  for (const CaptionLine& line : caption) {
    drawText(frame, line.text, kCaptionPadding, top + 2, kCaptionCell, line.colour);
    top += kCaptionLineHeight;
  }
  return frame;
}

std::vector<std::string> wrapText(std::string_view text, std::size_t columns) {
  const std::string printable = printableText(text);
  std::vector<std::string> lines;
  std::string_view rest = printable;
  while (!rest.empty()) {
    if (rest.size() <= columns) {
      lines.emplace_back(rest);
      break;
    }
    // One character beyond the limit is searched, so that a blank right after a full line counts:
    // "abcde fg" in 5 columns gives "abcde" and "fg".
    std::size_t cut = rest.substr(0, columns + 1).rfind(' ');
    // Without a blank, or with one only at the very start, the text is cut hard at the limit. The
    // cut is what shortens the rest, so columns must be at least 1 for the loop to end.
    if (cut == std::string_view::npos || cut == 0) cut = columns;
    lines.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  return lines;
}

}  // namespace jumpbot::review
