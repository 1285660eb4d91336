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

namespace jumpbot::sim {

namespace {

constexpr int kColumns = 10;
constexpr int kGap = 6;  // between cells and around the sheet
using Rgb8 = std::array<std::uint8_t, 3>;
constexpr Rgb8 kGround{40, 40, 44};
constexpr Rgb8 kLandedFrame{60, 200, 90};
constexpr Rgb8 kMissedFrame{230, 50, 50};
constexpr Rgb8 kCross{255, 0, 0};
constexpr Rgb8 kOutline{255, 255, 255};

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

void fill(Image& sheet, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
          const Rgb8& color) {
  x0 = std::max<std::int64_t>(x0, 0);
  y0 = std::max<std::int64_t>(y0, 0);
  x1 = std::min(x1, sheet.width);
  y1 = std::min(y1, sheet.height);
  for (std::int64_t y = y0; y < y1; ++y) {
    for (std::int64_t x = x0; x < x1; ++x) {
      std::uint8_t* p = &sheet.bytes[static_cast<std::size_t>((y * sheet.width + x) * 4)];
      p[0] = color[0];
      p[1] = color[1];
      p[2] = color[2];
      p[3] = 255;
    }
  }
}

// A cross of arms `arm` pixels long centred on (cx, cy), `thickness` pixels
// thick, clipped to the rectangle [left, right) x [top, bottom).
void cross(Image& sheet, std::int64_t cx, std::int64_t cy, int arm, int thickness,
           const Rgb8& color, std::int64_t left, std::int64_t top, std::int64_t right,
           std::int64_t bottom) {
  const int half = thickness / 2;
  const auto clipped = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    fill(sheet, std::max(x0, left), std::max(y0, top), std::min(x1, right), std::min(y1, bottom),
         color);
  };
  clipped(cx - arm, cy - half, cx + arm + 1, cy - half + thickness);
  clipped(cx - half, cy - arm, cx - half + thickness, cy + arm + 1);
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
  const std::int64_t count = static_cast<std::int64_t>(frames.size());
  const std::int64_t columns = std::min<std::int64_t>(kColumns, std::max<std::int64_t>(count, 1));
  const std::int64_t rows = (count + kColumns - 1) / kColumns;
  Image sheet;
  sheet.model = PixelModel::kRGBA8;
  sheet.width = kGap + columns * (cellWidth + kGap);
  sheet.height = kGap + std::max<std::int64_t>(rows, 1) * (cellHeight + kGap);
  sheet.bytes.resize(static_cast<std::size_t>(sheet.width * sheet.height * 4));
  fill(sheet, 0, 0, sheet.width, sheet.height, kGround);

  for (std::int64_t i = 0; i < count; ++i) {
    const ReplayFrame& f = frames[static_cast<std::size_t>(i)];
    const Image& t = f.thumbnail;
    const std::int64_t left = kGap + (i % kColumns) * (cellWidth + kGap);
    const std::int64_t top = kGap + (i / kColumns) * (cellHeight + kGap);
    if (f.mark) {
      // A frame two pixels wide in the gap around the thumbnail.
      fill(sheet, left - 2, top - 2, left + t.width + 2, top + t.height + 2,
           f.mark->landed ? kLandedFrame : kMissedFrame);
    }
    const int samples = t.samplesPerPixel();
    if (t.isSixteenBit() || samples != 4) throw Fault("replay: a thumbnail is not 8-bit RGBA");
    for (std::int64_t y = 0; y < t.height; ++y) {
      for (std::int64_t x = 0; x < t.width; ++x) {
        const std::uint8_t* from = &t.bytes[static_cast<std::size_t>((y * t.width + x) * 4)];
        std::uint8_t* to =
            &sheet.bytes[static_cast<std::size_t>(((top + y) * sheet.width + left + x) * 4)];
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        to[3] = 255;
      }
    }
    if (f.mark) {
      const double scale = static_cast<double>(t.width) / kWorldWidth;
      const std::int64_t cx = left + std::llround(f.mark->x * scale);
      const std::int64_t cy = top + std::llround(f.mark->y * scale);
      const std::int64_t right = left + t.width;
      const std::int64_t bottom = top + t.height;
      cross(sheet, cx, cy, 5, 3, kOutline, left, top, right, bottom);
      cross(sheet, cx, cy, 4, 1, kCross, left, top, right, bottom);
    }
  }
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
