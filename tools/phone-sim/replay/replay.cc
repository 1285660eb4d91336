// The replay sheet: thumbnails and marks read from the home, laid out with a legend.
#include "phone-sim/replay/replay.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "png/decode.h"
#include "png/encode.h"
#include "resample/resample.h"
#include "base/fault.h"
#include "draw/font.h"
#include "draw/marks.h"
#include "draw/picture.h"
#include "draw/sheet.h"

namespace jumpbot::sim {

namespace {

constexpr int kColumns = 10;
constexpr int kGap = 6;  // between cells and around the sheet
// The frame around a marked thumbnail, in the gap around it.
constexpr int kBorder = 2;
using draw::Rgb8;
constexpr Rgb8 kGround{40, 40, 44};
constexpr Rgb8 kLandedFrame{60, 200, 90};
constexpr Rgb8 kMissedFrame{230, 50, 50};
constexpr Rgb8 kCross{255, 0, 0};
constexpr Rgb8 kOutline{255, 255, 255};
// Where the press came down: a cross one pixel thick with arms of 4,
// outlined in white one pixel around (the arms' ends to their corners).
const draw::MarkStyle kCrossStyle{
    {0, -1, 0, 0, 4}, draw::MarkShape{0, -1, 1, 0, std::hypot(5.0, 1.0)}, kOutline};

// The name of frame `number` (from 1): six digits, so that names sort in
// the order of the frames.
std::string frameName(std::size_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "%06zu.png", number);
  return name;
}

bool isFrameName(std::string_view name) {
  return name.size() == 10 && name.ends_with(".png") &&
         std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= '0' && c <= '9'; });
}

// The names of the kept frames, in order.
std::vector<std::string> frameNames(const SimHome& home) {
  std::vector<std::string> names;
  const platform::Status status = platform::listDirectory(home.path(kFramesDir), &names);
  if (!status.ok()) throw Fault(status);
  std::erase_if(names, [](const std::string& name) { return !isFrameName(name); });
  return names;
}

// The marks file: one line "<frame number> <x> <y> <0 or 1>" per marked
// frame.
struct MarkLine {
  std::size_t frame = 0;
  LandingMark mark;
};

std::vector<MarkLine> readMarks(const SimHome& home) {
  const std::string path = home.path(kMarksFile);
  std::vector<MarkLine> marks;
  const std::optional<std::string> text = readFileIfPresent(path);
  if (!text) return marks;
  for (const std::string_view line : completeLines(*text, path)) {
    MarkLine m;
    int landed = 0;
    const char* p = line.data();
    const char* last = line.data() + line.size();
    bool ok = true;
    const auto field = [&](auto& value) {
      if (!ok) return;
      const auto result = std::from_chars(p, last, value);
      ok = result.ec == std::errc();
      p = result.ptr;
      if (ok && p != last) {
        ok = *p == ' ';
        ++p;
      }
    };
    field(m.frame);
    field(m.mark.x);
    field(m.mark.y);
    field(landed);
    if (!ok || p != last || (landed != 0 && landed != 1)) {
      throw Fault(path + ": malformed line \"" + std::string(line) + "\"");
    }
    m.mark.landed = landed == 1;
    marks.push_back(m);
  }
  return marks;
}

std::string formatDouble(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The legend below the sheet: what the frames and the cross mean, each
// item a swatch and its words, laid out in lines as wide as the sheet.
constexpr Rgb8 kLegendText{220, 220, 225};
constexpr int kSwatch = 11;       // a swatch's side
constexpr int kLegendSpace = 6;   // between a swatch and its words, and between words
constexpr int kItemSpace = 14;    // between items
constexpr int kLegendLine = kSwatch + 4;

enum class Swatch { kNone, kLanded, kMissed, kCross };

// A word of the legend, and the swatch that goes before it.
struct LegendWord {
  Swatch swatch = Swatch::kNone;
  std::string text;
};

const std::vector<LegendWord>& legendWords() {
  static const std::vector<LegendWord> words{
      {Swatch::kLanded, "landed"}, {Swatch::kMissed, "missed"}, {Swatch::kCross, "where"},
      {Swatch::kNone, "the"},      {Swatch::kNone, "press"},    {Swatch::kNone, "came"},
      {Swatch::kNone, "down"}};
  return words;
}

void drawSwatch(draw::Picture& legend, Swatch swatch, std::int64_t left, std::int64_t top) {
  if (swatch == Swatch::kCross) {
    draw::drawMark(legend, {left + kSwatch / 2, top + kSwatch / 2}, kCrossStyle, kCross);
    return;
  }
  legend.fill(left, top, left + kSwatch, top + kSwatch,
              swatch == Swatch::kLanded ? kLandedFrame : kMissedFrame);
  legend.fill(left + kBorder, top + kBorder, left + kSwatch - kBorder, top + kSwatch - kBorder,
              kGround);
}

// The legend for a sheet `width` pixels wide: the words flow left to right
// and onto further lines, a swatch always on the line of its first word.
draw::Picture legendOf(std::int64_t width) {
  struct Placed {
    const LegendWord* word;
    std::int64_t left;
    std::int64_t line;
  };
  std::vector<Placed> placed;
  std::int64_t x = kGap;
  std::int64_t line = 0;
  for (const LegendWord& word : legendWords()) {
    const std::int64_t swatch = word.swatch == Swatch::kNone ? 0 : kSwatch + kLegendSpace;
    const std::int64_t space =
        x == kGap ? 0 : (word.swatch == Swatch::kNone ? kLegendSpace : kItemSpace);
    const std::int64_t size = swatch + draw::textWidth(word.text, 1);
    if (x > kGap && x + space + size > width - kGap) {
      x = kGap;
      ++line;
    } else {
      x += space;
    }
    placed.push_back({&word, x, line});
    x += size;
  }
  draw::Picture legend(width, (line + 1) * kLegendLine + kGap - (kLegendLine - kSwatch), kGround);
  for (const Placed& p : placed) {
    const std::int64_t top = p.line * kLegendLine;
    std::int64_t left = p.left;
    if (p.word->swatch != Swatch::kNone) {
      drawSwatch(legend, p.word->swatch, left, top);
      left += kSwatch + kLegendSpace;
    }
    draw::drawText(legend, p.word->text, left, top + (kSwatch - draw::kGlyphHeight) / 2, 1,
                   kLegendText);
  }
  return legend;
}

}  // namespace

Image thumbnailOf(const Image& frame) { return resampleToWidth(frame, kThumbnailWidth); }

Image contactSheet(const std::vector<ReplayFrame>& frames) {
  std::int64_t cellWidth = 0;
  std::int64_t cellHeight = 0;
  for (const ReplayFrame& f : frames) {
    cellWidth = std::max(cellWidth, f.thumbnail.width);
    cellHeight = std::max(cellHeight, f.thumbnail.height);
  }
  // Each cell holds its thumbnail and the frame around it, so the sheet's
  // margin and gaps are what is left of kGap outside the frames.
  const draw::SheetLayout layout{kColumns, cellWidth + 2 * kBorder, kGap - kBorder,
                                 kGap - 2 * kBorder, kGround};
  const auto count = static_cast<std::int64_t>(frames.size());
  Image sheet;
  sheet.model = PixelModel::kRGBA8;
  sheet.width = draw::sheetWidth(layout, count);
  const auto append = [&sheet](const std::uint8_t* rgb) {
    for (std::int64_t x = 0; x < sheet.width; ++x, rgb += 3) {
      sheet.bytes.insert(sheet.bytes.end(), {rgb[0], rgb[1], rgb[2], 255});
    }
  };
  draw::SheetRows rows(layout, count, append);

  for (const ReplayFrame& f : frames) {
    const Image& t = f.thumbnail;
    if (t.isSixteenBit() || t.samplesPerPixel() != 4) {
      throw Fault("replay: a thumbnail is not 8-bit RGBA");
    }
    draw::Picture thumbnail = draw::pictureOf(t);
    draw::Picture cell(layout.cellWidth, cellHeight + 2 * kBorder, kGround);
    if (f.mark) {
      cell.fill(0, 0, t.width + 2 * kBorder, t.height + 2 * kBorder,
                f.mark->landed ? kLandedFrame : kMissedFrame);
      const double scale = static_cast<double>(t.width) / kWorldWidth;
      draw::drawMark(thumbnail, {std::llround(f.mark->x * scale), std::llround(f.mark->y * scale)},
                     kCrossStyle, kCross);
    }
    cell.paste(thumbnail, kBorder, kBorder);
    rows.add(std::move(cell));
  }
  rows.finish();
  const draw::Picture legend = legendOf(sheet.width);
  for (std::int64_t y = 0; y < legend.height; ++y) append(legend.row(y));
  sheet.height = rows.height() + legend.height;
  return sheet;
}

void recordFrame(const SimHome& home, const Image& frame) {
  const Image thumbnail = thumbnailOf(frame);
  const std::string path =
      home.path(kFramesDir) + "/" + frameName(frameNames(home).size() + 1);
  replaceFile(path, [&thumbnail](platform::File& file) { return writePng(thumbnail, file); });
}

void recordLanding(const SimHome& home, const LandingMark& mark) {
  const std::size_t frame = frameNames(home).size();
  if (frame == 0) return;
  const std::vector<MarkLine> marks = readMarks(home);
  if (!marks.empty() && marks.back().frame >= frame) return;
  std::string text = readFileIfPresent(home.path(kMarksFile)).value_or("");
  text += std::to_string(frame) + " " + formatDouble(mark.x) + " " + formatDouble(mark.y) + " " +
          (mark.landed ? "1" : "0") + "\n";
  replaceFile(home.path(kMarksFile), text);
}

std::vector<ReplayFrame> recordedFrames(const SimHome& home) {
  const std::vector<std::string> names = frameNames(home);
  const std::vector<MarkLine> marks = readMarks(home);
  std::vector<ReplayFrame> frames;
  frames.reserve(names.size());
  for (const std::string& name : names) {
    const std::string path = home.path(kFramesDir) + "/" + name;
    const std::optional<std::string> bytes = readFileIfPresent(path);
    if (!bytes) throw Fault("replay: " + path + " has gone");
    ReplayFrame f;
    f.thumbnail = decodePng(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    frames.push_back(std::move(f));
  }
  for (const MarkLine& m : marks) {
    if (m.frame >= 1 && m.frame <= frames.size()) frames[m.frame - 1].mark = m.mark;
  }
  return frames;
}

bool replayWritten(const SimHome& home) {
  const platform::Status status = platform::fileStatus(home.path(kReplayFile));
  if (status.ok()) return true;
  if (status.absent()) return false;
  throw Fault(status);
}

void writeReplay(const SimHome& home) {
  const std::vector<ReplayFrame> frames = recordedFrames(home);
  if (frames.empty()) return;
  const Image sheet = contactSheet(frames);
  replaceFile(home.path(kReplayFile),
              [&sheet](platform::File& file) { return writePng(sheet, file); });
}

}  // namespace jumpbot::sim
