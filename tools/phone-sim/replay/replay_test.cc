// Tests of the replay: rows of ten with their marks, the legend, the thumbnails' size.
#include "phone-sim/replay/replay.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace jumpbot::sim {
namespace {

using Rgb3 = std::array<int, 3>;

Image solid(std::int64_t width, std::int64_t height, Rgb3 color) {
  Image image;
  image.model = PixelModel::kRGBA8;
  image.width = width;
  image.height = height;
  for (std::int64_t i = 0; i < width * height; ++i) {
    image.bytes.insert(image.bytes.end(), {static_cast<std::uint8_t>(color[0]),
                                           static_cast<std::uint8_t>(color[1]),
                                           static_cast<std::uint8_t>(color[2]), 255});
  }
  return image;
}

Rgb3 at(const Image& image, std::int64_t x, std::int64_t y) {
  const Color c = image.at(x, y);
  return {c.channels[0], c.channels[1], c.channels[2]};
}

constexpr int kGap = 6;
const Rgb3 kRed{255, 0, 0};
const Rgb3 kWhite{255, 255, 255};
const Rgb3 kLanded{60, 200, 90};
const Rgb3 kMissed{230, 50, 50};

// The colour of thumbnail i: distinct for each frame.
Rgb3 colorOf(int i) { return {20 * i, 100, 200 - 10 * i}; }

TEST(ReplayTest, TheSheetLaysOutFramesInRowsOfTenWithTheirMarks) {
  std::vector<ReplayFrame> frames;
  for (int i = 0; i < 11; ++i) {
    // Frame 3 is lower than the others: the cells take the highest one.
    frames.push_back({solid(90, i == 3 ? 100 : 160, colorOf(i)), std::nullopt});
  }
  frames[0].mark = LandingMark{360, 640, true};  // the middle of the frame
  frames[10].mark = LandingMark{0, 0, false};    // the corner: clipped to the cell
  const Image sheet = contactSheet(frames);
  ASSERT_EQ(sheet.model, PixelModel::kRGBA8);
  EXPECT_EQ(sheet.width, kGap + 10 * (90 + kGap));
  // Below the cells: the legend.
  EXPECT_GT(sheet.height, kGap + 2 * (160 + kGap));

  const Rgb3 ground = at(sheet, 0, 0);
  for (int i = 0; i < 11; ++i) {
    const std::int64_t left = kGap + (i % 10) * (90 + kGap);
    const std::int64_t top = kGap + (i / 10) * (160 + kGap);
    EXPECT_EQ(at(sheet, left + 80, top + 20), colorOf(i)) << i;
    EXPECT_EQ(at(sheet, left + 80, top + 150), i == 3 ? ground : colorOf(i)) << i;
  }
  // The landed press: a green frame, a red cross at (45, 80) of the cell,
  // outlined in white.
  EXPECT_EQ(at(sheet, kGap - 1, kGap + 50), kLanded);
  EXPECT_EQ(at(sheet, kGap + 45, kGap + 80), kRed);
  EXPECT_EQ(at(sheet, kGap + 45 + 4, kGap + 80), kRed);
  EXPECT_EQ(at(sheet, kGap + 45, kGap + 80 - 4), kRed);
  EXPECT_EQ(at(sheet, kGap + 45 + 5, kGap + 80), kWhite);
  EXPECT_EQ(at(sheet, kGap + 45 + 1, kGap + 80 + 1), kWhite);
  EXPECT_EQ(at(sheet, kGap + 45 + 3, kGap + 80 + 3), colorOf(0));
  // The missed one: a red frame, the cross inside its own cell only.
  const std::int64_t top = kGap + 160 + kGap;
  EXPECT_EQ(at(sheet, kGap - 1, top + 50), kMissed);
  EXPECT_EQ(at(sheet, kGap, top), kRed);
  EXPECT_EQ(at(sheet, kGap + 4, top), kRed);
  // Unmarked frames have no frame around them.
  EXPECT_EQ(at(sheet, kGap + 90 + kGap - 1, kGap + 50), ground);
}

// Whether rows [top, bottom) of `sheet` hold `colour` anywhere.
bool holds(const Image& sheet, std::int64_t top, std::int64_t bottom, Rgb3 colour) {
  for (std::int64_t y = top; y < bottom; ++y) {
    for (std::int64_t x = 0; x < sheet.width; ++x) {
      if (at(sheet, x, y) == colour) return true;
    }
  }
  return false;
}

TEST(ReplayTest, ALegendBelowTheCellsShowsTheFramesAndTheCrossOnAnySheet) {
  for (const int count : {11, 1}) {
    std::vector<ReplayFrame> frames(static_cast<std::size_t>(count),
                                    ReplayFrame{solid(90, 160, {10, 10, 10}), std::nullopt});
    const Image sheet = contactSheet(frames);
    const std::int64_t rows = (count + 9) / 10;
    const std::int64_t cells = kGap + rows * (160 + kGap);
    ASSERT_GT(sheet.height, cells) << count;
    EXPECT_TRUE(holds(sheet, cells, sheet.height, kLanded)) << count;
    EXPECT_TRUE(holds(sheet, cells, sheet.height, kMissed)) << count;
    EXPECT_TRUE(holds(sheet, cells, sheet.height, kRed)) << count;
    EXPECT_TRUE(holds(sheet, cells, sheet.height, kWhite)) << count;
    // Nothing of it lies in the margin at the sheet's right edge.
    for (std::int64_t y = cells; y < sheet.height; ++y) {
      for (std::int64_t x = sheet.width - kGap; x < sheet.width; ++x) {
        ASSERT_EQ(at(sheet, x, y), at(sheet, 0, 0)) << count << ": " << x << "," << y;
      }
    }
  }
  // A one-frame sheet is narrow: its legend takes more lines.
  const Image wide = contactSheet(
      std::vector<ReplayFrame>(11, ReplayFrame{solid(90, 160, {10, 10, 10}), std::nullopt}));
  const Image narrow =
      contactSheet({ReplayFrame{solid(90, 160, {10, 10, 10}), std::nullopt}});
  EXPECT_GT(narrow.height - (kGap + 160 + kGap), wide.height - (kGap + 2 * (160 + kGap)));
}

TEST(ReplayTest, AThumbnailIsNinetyPixelsWideInProportion) {
  const Image thumbnail = thumbnailOf(solid(1080, 1920, {10, 20, 30}));
  EXPECT_EQ(thumbnail.width, 90);
  EXPECT_EQ(thumbnail.height, 160);
  EXPECT_EQ(at(thumbnail, 45, 80), (Rgb3{10, 20, 30}));
}

}  // namespace
}  // namespace jumpbot::sim
