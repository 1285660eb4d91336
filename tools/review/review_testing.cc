// Test support for jumpbot-review: drawn screenshots, program runs, sheet readers.
#include "review_testing.h"

#include <algorithm>

#include "frame.h"
#include "png/decode.h"
#include "sheet.h"
#include "testing/files.h"
#include "testing/png.h"

namespace jumpbot::review::test {

std::string screenshotPng(std::uint32_t width, std::uint32_t height,
                          const std::vector<Rect>& rects, int bitDepth) {
  jumpbot::test::PngPicture picture;
  picture.width = width;
  picture.height = height;
  // Colour type 2 of PNG is plain RGB: three samples a pixel, no alpha and no palette.
  picture.colorType = 2;
  picture.bitDepth = static_cast<std::uint8_t>(bitDepth);
  // 255 * 257 is 65535, so the factor stretches an 8-bit value over the whole 16-bit range: 200
  // becomes 51400.
  const unsigned scale = bitDepth == 16 ? 257 : 1;
  // The width is widened before the product is formed, so that it is not computed in 32 bits.
  picture.samples.reserve(std::size_t{width} * height * 3);
  // In a picture 1280 high, row 640 has the ground 200 + 20, 210 + 15, 230, and the last row
  // reaches 239, 239, 230.
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // A background that brightens towards the bottom, one colour a row.
      Rgb8 c{static_cast<std::uint8_t>(200 + y * 40 / height),
             static_cast<std::uint8_t>(210 + y * 30 / height), 230};
      // The right and bottom limits are left out, so 300 to 341 is 41 pixels wide. Where
      // rectangles overlap, the later one wins.
      for (const Rect& r : rects) {
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) c = r.rgb;
      }
      for (const std::uint8_t v : c) picture.samples.push_back(static_cast<std::uint16_t>(v * scale));
    }
  }
  const std::vector<std::uint8_t> png = jumpbot::test::makePng(picture);
  return std::string(png.begin(), png.end());
}

// The bytes are the same on each call, which lets tests compare a file with a fresh call to see
// that it was not touched.
std::string foundScreenshot() {
  return screenshotPng(720, 1280,
                       {{300, 800, 341, 880, kPieceColour}, {450, 600, 600, 700, {200, 100, 50}}});
}

jumpbot::test::ChildResult runReview(const std::vector<std::string>& args,
                                     const std::string& workingDirectory) {
  jumpbot::test::ChildOptions options;
  options.workingDirectory = workingDirectory;
  options.timeoutSeconds = 120;
  return jumpbot::test::runChild(REVIEW_EXE, args, options);
}

std::optional<Image> readSheet(const std::string& path) {
  const std::string bytes = jumpbot::test::readFile(path);
  if (bytes.empty()) return std::nullopt;
  return decodePng(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

Rgb8 colourAt(const Image& sheet, std::int64_t x, std::int64_t y) {
  const Color c = sheet.at(x, y);
  return {static_cast<std::uint8_t>(c.channels[0]), static_cast<std::uint8_t>(c.channels[1]),
          static_cast<std::uint8_t>(c.channels[2])};
}

// The box is cut to the sheet, with x1 and y1 left out; a box that is empty or lies outside gives
// false.
bool holdsColour(const Image& sheet, Rgb8 colour, std::int64_t x0, std::int64_t y0,
                 std::int64_t x1, std::int64_t y1) {
  for (std::int64_t y = std::max<std::int64_t>(y0, 0); y < std::min(y1, sheet.height); ++y) {
    for (std::int64_t x = std::max<std::int64_t>(x0, 0); x < std::min(x1, sheet.width); ++x) {
      if (colourAt(sheet, x, y) == colour) return true;
    }
  }
  return false;
}

// A mark's centre is a small cross: in the 3 by 3 pixels around the point, the middle and its four
// direct neighbours have the colour and the four corners are black. A point on the sheet's edge
// has no full square and is refused before any pixel is read.
bool isMarkCentre(const Image& sheet, std::int64_t x, std::int64_t y, Rgb8 colour) {
  if (x < 1 || y < 1 || x + 1 >= sheet.width || y + 1 >= sheet.height) return false;
  for (std::int64_t dy = -1; dy <= 1; ++dy) {
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      const Rgb8 expected = dx != 0 && dy != 0 ? Rgb8{0, 0, 0} : colour;
      if (colourAt(sheet, x + dx, y + dy) != expected) return false;
    }
  }
  return true;
}

std::vector<SheetFrame> sheetFrames(const Image& sheet) {
  // In each column of frames, the caption's ground runs down the pixels
  // just inside the frame's left edge, where no text is drawn; a picture
  // never shows that exact colour there for long.
  constexpr std::int64_t kLeastCaption = 12;
  std::vector<std::vector<SheetFrame>> columns;
  for (std::int64_t left = kSheetGap; left + kFrameWidth <= sheet.width;
       left += kFrameWidth + kSheetGap) {
    std::vector<SheetFrame>& column = columns.emplace_back();
    std::int64_t start = -1;
    // Runs one row past the end, where caption is false without a pixel being read, so that a
    // caption reaching the last row is closed too.
    for (std::int64_t y = 0; y <= sheet.height; ++y) {
      const bool caption = y < sheet.height && colourAt(sheet, left + 1, y) == kCaptionGround;
      if (caption && start < 0) start = y;
      if (!caption && start >= 0) {
        // Shorter runs are dropped as chance pixels of a picture. The bottom limit y is the first
        // row after the caption.
        if (y - start >= kLeastCaption) column.push_back({left, start, y});
        start = -1;
      }
    }
  }
  // The n-th frame of every column lies in the n-th row of frames.
  std::vector<SheetFrame> frames;
  // Goes across the columns row by row, to give the frames in the order of the screenshots.
  // Columns of 2, 1 and 1 frames yield the three of the first row and then the second of the first
  // column. The loop ends at the first row that no column has.
  for (std::size_t row = 0;; ++row) {
    bool any = false;
    for (const std::vector<SheetFrame>& column : columns) {
      if (row < column.size()) {
        frames.push_back(column[row]);
        any = true;
      }
    }
    if (!any) return frames;
  }
}

namespace {

// The lines of `text`, without their line feeds.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A line feed at the end adds no empty line, and a last line without one still counts: "a\\nb"
  // and "a\\nb\\n" both give a and b.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> reviewLines(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const std::string& line : linesOf(text)) {
    // Cuts at the first tab alone, so further fields, such as the one of --landing, stay in the
    // second part. Lines without a tab are left to sheetLines.
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) lines.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return lines;
}

std::vector<std::string> sheetLines(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : linesOf(text)) {
    // The opposite test to that of reviewLines, so each line of the output is returned by exactly
    // one of the two.
    if (line.find('\t') == std::string::npos) lines.push_back(line);
  }
  return lines;
}

}  // namespace jumpbot::review::test
