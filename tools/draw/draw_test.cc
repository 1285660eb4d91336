// The tools' drawing: pictures read from images, halved, marked, and laid
// out on a contact sheet row by row.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "draw/font.h"
#include "draw/marks.h"
#include "draw/picture.h"
#include "draw/sheet.h"

namespace jumpbot::draw {
namespace {

constexpr Rgb8 kBlack{0, 0, 0};
constexpr Rgb8 kRed{255, 0, 0};
constexpr Rgb8 kWhite{255, 255, 255};

TEST(DrawPictureTest, ImagesAreReadAsTheyShowOverBlack) {
  Image rgba;
  rgba.model = PixelModel::kRGBA8;
  rgba.width = 2;
  rgba.height = 1;
  rgba.bytes = {200, 100, 50, 255, 200, 100, 50, 51};
  const Picture picture = pictureOf(rgba);
  EXPECT_EQ(picture.at(0, 0), (Rgb8{200, 100, 50}));
  EXPECT_EQ(picture.at(1, 0), (Rgb8{40, 20, 10}));

  Image gray;
  gray.model = PixelModel::kGray16;
  gray.width = 1;
  gray.height = 1;
  gray.words = {0xABCD};
  EXPECT_EQ(pictureOf(gray).at(0, 0), (Rgb8{0xAB, 0xAB, 0xAB}));

  const Image back = imageOf(picture);
  EXPECT_EQ(back.model, PixelModel::kRGBA8);
  EXPECT_EQ(back.bytes, (std::vector<std::uint8_t>{200, 100, 50, 255, 40, 20, 10, 255}));
}

TEST(DrawPictureTest, HalvingRoundsUpAndAveragesWhatAnEdgeBlockHolds) {
  Picture picture(3, 3, {10, 10, 10});
  picture.set(0, 0, {13, 13, 13});  // the first block: 10, 10, 10, 13
  picture.set(2, 2, {20, 20, 20});  // the corner block: one pixel
  const Picture half = halved(picture);
  ASSERT_EQ(half.width, 2);
  ASSERT_EQ(half.height, 2);
  EXPECT_EQ(half.at(0, 0), (Rgb8{11, 11, 11}));  // 43 / 4 rounded
  EXPECT_EQ(half.at(1, 0), (Rgb8{10, 10, 10}));
  EXPECT_EQ(half.at(1, 1), (Rgb8{20, 20, 20}));
}

TEST(DrawMarksTest, AnOutlinedMarkLiesOverItsOutlineAndClipsAtTheEdges) {
  Picture picture(21, 21, kBlack);
  const MarkStyle style{{0, -1, 0, 0, 4}, MarkShape{0, -1, 1, 0, 5.1}, kWhite};
  drawMark(picture, {10, 10}, style, kRed);
  EXPECT_EQ(picture.at(10, 10), kRed);
  EXPECT_EQ(picture.at(14, 10), kRed);    // the arm's end
  EXPECT_EQ(picture.at(15, 10), kWhite);  // the outline beyond it
  EXPECT_EQ(picture.at(15, 11), kWhite);  // and its corner
  EXPECT_EQ(picture.at(11, 11), kWhite);  // beside the arm
  EXPECT_EQ(picture.at(12, 12), kBlack);  // between the arms
  EXPECT_EQ(picture.at(16, 10), kBlack);
  // Half outside the picture: what lies inside is drawn, nothing else.
  Picture corner(4, 4, kBlack);
  drawMark(corner, {0, 0}, style, kRed);
  EXPECT_EQ(corner.at(0, 3), kRed);
  EXPECT_EQ(corner.at(3, 1), kWhite);
}

TEST(DrawMarksTest, ARingWithAGapLeavesTheCentreClear) {
  Picture picture(41, 41, kBlack);
  drawMark(picture, {20, 20}, {{8, 10, 1, 3, 12}, std::nullopt, kBlack}, kRed);
  EXPECT_EQ(picture.at(20, 20), kBlack);
  EXPECT_EQ(picture.at(22, 20), kBlack);
  EXPECT_EQ(picture.at(23, 21), kRed);   // the cross, past its gap
  EXPECT_EQ(picture.at(29, 20), kRed);   // the ring
  EXPECT_EQ(picture.at(26, 26), kRed);   // the ring off the cross, d = 8.49
  EXPECT_EQ(picture.at(28, 28), kBlack);  // outside the ring, off the cross
  EXPECT_EQ(picture.at(33, 20), kBlack);  // past the cross's reach
}

TEST(DrawMarksTest, LinesAreDrawnWithTheirPen) {
  Picture square(10, 10, kBlack);
  drawLine(square, {2, 2}, {6, 2}, {Pen::Shape::kSquare, 2}, kRed);
  EXPECT_EQ(square.at(2, 2), kRed);
  EXPECT_EQ(square.at(6, 3), kRed);
  EXPECT_EQ(square.at(7, 3), kRed);  // a pen of 2 reaches one pixel right and down
  EXPECT_EQ(square.at(8, 2), kBlack);
  EXPECT_EQ(square.at(4, 1), kBlack);

  Picture plus(10, 10, kBlack);
  drawLine(plus, {5, 5}, {5, 5}, {Pen::Shape::kPlus, 1}, kRed, LineSteps::kLength);
  EXPECT_EQ(plus.at(4, 5), kRed);
  EXPECT_EQ(plus.at(5, 6), kRed);
  EXPECT_EQ(plus.at(4, 4), kBlack);
}

TEST(DrawFontTest, TextIsItsGlyphsCellsWide) {
  EXPECT_EQ(textWidth("", 2), 0);
  EXPECT_EQ(textWidth("ab", 2), (2 * kGlyphAdvance - 1) * 2);
  Picture picture(20, 10, kBlack);
  drawText(picture, "|", 0, 0, 1, kWhite);  // a column down the glyph's middle
  EXPECT_EQ(picture.at(2, 0), kWhite);
  EXPECT_EQ(picture.at(2, 6), kWhite);
  EXPECT_EQ(picture.at(1, 3), kBlack);
  EXPECT_EQ(printableText("a\xe4\xb8\xad\n"), "a??");
}

// Rows handed on by a sheet, kept whole.
struct Rows {
  std::int64_t width = 0;
  std::vector<std::vector<std::uint8_t>> rows;
  Rgb8 at(std::int64_t x, std::int64_t y) const {
    const auto& row = rows[static_cast<std::size_t>(y)];
    const auto i = static_cast<std::size_t>(x * 3);
    return {row[i], row[i + 1], row[i + 2]};
  }
};

TEST(DrawSheetTest, PicturesGoInRowsWithMarginAndGapsAndAShortLastRow) {
  constexpr Rgb8 kGround{1, 2, 3};
  const SheetLayout layout{2, 3, 4, 1, kGround};
  Rows got;
  got.width = sheetWidth(layout, 3);
  EXPECT_EQ(got.width, 4 + 3 + 1 + 3 + 4);
  SheetRows sheet(layout, 3, [&](const std::uint8_t* rgb) {
    got.rows.emplace_back(rgb, rgb + got.width * 3);
  });
  EXPECT_EQ(got.rows.size(), 4u);  // the top margin at once
  sheet.add(Picture(3, 2, kRed));
  sheet.add(Picture(3, 5, kWhite));  // the row is as high as this one
  EXPECT_EQ(got.rows.size(), 4u + 5);  // the gap comes with the next row
  sheet.add(Picture(3, 1, kRed));
  sheet.finish();
  sheet.finish();
  ASSERT_EQ(static_cast<std::int64_t>(got.rows.size()), 4 + 5 + 1 + 1 + 4);
  EXPECT_EQ(sheet.height(), 15);
  EXPECT_EQ(got.at(4, 4), kRed);
  EXPECT_EQ(got.at(4, 6), kGround);  // below the shorter picture
  EXPECT_EQ(got.at(8, 8), kWhite);
  EXPECT_EQ(got.at(7, 4), kGround);  // the gap between them
  EXPECT_EQ(got.at(4, 10), kRed);    // the second row, after a gap of 1
  EXPECT_EQ(got.at(8, 10), kGround);  // no picture beside it
  EXPECT_EQ(got.at(4, 11), kGround);
}

TEST(DrawSheetTest, ASheetEndedBeforeItsLastPictureEndsWithTheMargin) {
  constexpr Rgb8 kGround{1, 2, 3};
  const SheetLayout layout{2, 3, 4, 1, kGround};
  Rows got;
  got.width = sheetWidth(layout, 5);
  SheetRows sheet(layout, 5, [&](const std::uint8_t* rgb) {
    got.rows.emplace_back(rgb, rgb + got.width * 3);
  });
  sheet.add(Picture(3, 2, kRed));
  sheet.add(Picture(3, 2, kRed));
  sheet.finish();
  sheet.add(Picture(3, 2, kWhite));  // after the end: dropped
  EXPECT_EQ(static_cast<std::int64_t>(got.rows.size()), 4 + 2 + 4);
  EXPECT_EQ(sheet.height(), 10);
  EXPECT_EQ(got.at(4, 5), kRed);
  EXPECT_EQ(got.at(4, 6), kGround);
}

}  // namespace
}  // namespace jumpbot::draw
