// Tests of the landing locator on drawn faces: where it finds them, and
// where it says it cannot.

#include "locate/landing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "locate/pixel.h"

namespace jumpbot {
namespace {

// Draws a platform and the piece as flat shapes of known centre and size, runs findLandingFace on
// the picture and compares the answer with that geometry. A picture is built from back to front:
// makeImage lays the background, drawPlatform the sides and then the top, and drawPiece comes
// last, so that it hides part of the face. The shapes use continuous coordinates while the locator
// answers in pixels, and pixelOf converts between the two.
constexpr Rgb kBackground{200, 204, 214};
constexpr Rgb kTop{246, 172, 84};
constexpr Rgb kLeftSide{207, 144, 71};
constexpr Rgb kRightSide{167, 117, 57};
constexpr Rgb kPiece{54, 52, 92};

// A 720 x 1280 picture of one colour, 8-bit RGBA in `model`.
Image makeImage(PixelModel model = PixelModel::kRGBA8Premultiplied) {
  Image image;
  image.model = model;
  image.width = 720;
  image.height = 1280;
  image.bytes.resize(static_cast<std::size_t>(image.width * image.height * 4));
  for (std::size_t i = 0; i < image.bytes.size(); i += 4) {
    image.bytes[i] = static_cast<std::uint8_t>(kBackground[0]);
    image.bytes[i + 1] = static_cast<std::uint8_t>(kBackground[1]);
    image.bytes[i + 2] = static_cast<std::uint8_t>(kBackground[2]);
    image.bytes[i + 3] = 255;
  }
  return image;
}

// Colours every pixel whose centre (x + 0.5, y + 0.5) lies inside `shape`.
void fill(Image& image, const Rgb& color, const std::function<bool(double, double)>& shape) {
  // Each pixel is tested against the shape, so a later fill covers an earlier one where they
  // overlap: the drawing order decides what stays visible.
  for (std::int64_t y = 0; y < image.height; ++y) {
    for (std::int64_t x = 0; x < image.width; ++x) {
      if (!shape(static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5)) continue;
      std::uint8_t* p = image.bytes.data() + (y * image.width + x) * 4;
      for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(color[k]);
    }
  }
}

// The defaults put the top's corners at columns 240 and 480 and rows 730 and 870, well inside the
// picture.
struct Face {
  bool box = true;
  double x = 360;
  double y = 800;
  double halfWidth = 120;
  double halfDepth = 70;
  Rgb top = kTop;
};

// Offsets are scaled by the half extents, so 1 is the edge. At (420, 835) on the default face u
// and v are both 0.5: their sum is 1, on the box's edge, while the sum of their squares is 0.5,
// inside the cylinder's.
bool onTop(const Face& f, double x, double y) {
  const double u = (x - f.x) / f.halfWidth;
  const double v = (y - f.y) / f.halfDepth;
  return f.box ? std::fabs(u) + std::fabs(v) <= 1 : u * u + v * v <= 1;
}

// A box or cylinder 60 pixels high: its two sides, then its top.
void drawPlatform(Image& image, const Face& f) {
  // The sides reach from the face's middle row down to the front edge of the same outline moved 60
  // pixels lower: at column 360 from y 800 to 930. That takes in the front half of the top too, so
  // the top has to be filled last.
  const auto side = [&](double x, double y) {
    if (std::fabs(x - f.x) > f.halfWidth || y < f.y) return false;
    Face bottom = f;
    bottom.y += 60;
    return y <= bottom.y || onTop(bottom, x, y);
  };
  fill(image, kLeftSide, [&](double x, double y) { return x < f.x && side(x, y); });
  fill(image, kRightSide, [&](double x, double y) { return x >= f.x && side(x, y); });
  fill(image, f.top, [&](double x, double y) { return onTop(f, x, y); });
}

// The piece with its foot's middle row at (x, y): a foot 50 wide, a cone
// and a head, 90 pixels high.
void drawPiece(Image& image, double px, double py) {
  // The cone's half width shrinks from 21 at dy -2 to 11 at dy -56. The head, a circle of radius
  // 14 around dy -68, reaches up to dy -82; with the foot's 8 pixels below its middle, that makes
  // the 90.
  fill(image, kPiece, [&](double x, double y) {
    const double dx = x - px;
    const double dy = y - py;
    if ((dx / 25) * (dx / 25) + (dy / 8) * (dy / 8) <= 1) return true;
    if (dy <= -2 && dy >= -56 && std::fabs(dx) <= 21 - 10 * (-2 - dy) / 54) return true;
    return dx * dx + (dy + 68) * (dy + 68) <= 14 * 14;
  });
}

// The pixel whose centre is the continuous point v.
double pixelOf(double v) { return v - 0.5; }

void expectFace(const std::optional<LandingFace>& found, const Face& f) {
  ASSERT_TRUE(found.has_value());
  // pixelOf(360) is 359.5, so a tolerance of 1 admits columns 359 and 360, the two beside the true
  // centre. The ends have 1.5: for a left corner at 240, columns 238 to 241 pass.
  EXPECT_NEAR(static_cast<double>(found->centre.x), pixelOf(f.x), 1);
  EXPECT_NEAR(static_cast<double>(found->centre.y), pixelOf(f.y), 1);
  EXPECT_NEAR(static_cast<double>(found->left.x), pixelOf(f.x - f.halfWidth), 1.5);
  EXPECT_NEAR(static_cast<double>(found->right.x), pixelOf(f.x + f.halfWidth), 1.5);
  EXPECT_EQ(found->left.y, found->centre.y);
  EXPECT_EQ(found->right.y, found->centre.y);
}

TEST(LandingTest, FindsBoxesAndCylindersWhereverThePieceStandsOnThem) {
  struct Case {
    bool box;
    double dx;  // the piece's place from the face's centre
    double dy;
  };
  // The box case 40 pixels below the centre is a tight one: the face's half width there is 120 *
  // (1 - 40 / 70), about 51, which leaves some 26 pixels beside each end of the foot.
  for (const Case& c : std::vector<Case>{{true, 0, 0},
                                         {true, 30, -20},
                                         {true, -40, 15},
                                         {true, 0, 40},
                                         {false, 0, 0},
                                         {false, 50, 10},
                                         {false, -30, -35},
                                         {false, 20, 45}}) {
    SCOPED_TRACE(testing::Message() << (c.box ? "box" : "cylinder") << " " << c.dx << "," << c.dy);
    Image image = makeImage();
    Face face;
    face.box = c.box;
    drawPlatform(image, face);
    drawPiece(image, face.x + c.dx, face.y + c.dy);
    expectFace(findLandingFace(image, {static_cast<std::int64_t>(face.x + c.dx),
                                       static_cast<std::int64_t>(face.y + c.dy)}),
               face);
  }
}

TEST(LandingTest, ReadsEitherEightBitModel) {
  for (const PixelModel model : {PixelModel::kRGBA8Premultiplied, PixelModel::kRGBA8}) {
    Image image = makeImage(model);
    const Face face;
    drawPlatform(image, face);
    drawPiece(image, face.x + 20, face.y);
    expectFace(findLandingFace(image, {380, 800}), face);
  }
}

TEST(LandingTest, LooksThroughTheShadowAndTheRingsOnTheTop) {
  // A cylinder's top with a ring of grey between its middle and its rim,
  // and the piece's shadow, a darker patch, beside the piece.
  Image image = makeImage();
  Face face;
  face.box = false;
  face.top = {246, 246, 246};
  drawPlatform(image, face);
  // Along the middle row the ring lies 89 to 104 pixels from the centre, so about 16 pixels of the
  // face's own colour show beyond it on either side, up to the rim at 120.
  fill(image, {193, 193, 193}, [&](double x, double y) {
    const double u = (x - face.x) / face.halfWidth;
    const double v = (y - face.y) / face.halfDepth;
    const double r = u * u + v * v;
    return r > 0.55 && r < 0.75;
  });
  // The patch covers columns 300 to 344 and so meets the foot, whose left end is at 335: the
  // pixels just left of the foot have the shadow's colour, not the face's.
  fill(image, {190, 190, 190}, [&](double x, double y) {
    return x > 300 && x < 345 && y > 770 && y < 800;
  });
  drawPiece(image, 360, 790);
  expectFace(findLandingFace(image, {360, 790}), face);
}

TEST(LandingTest, SaysNotFoundWhereTheFaceCannotBeTold) {
  struct Case {
    std::string what;
    std::function<Image()> draw;
    Point piece;
  };
  // In the third case the foot reaches from 237 to 287 and covers the left corner at 240. In the
  // last, column 720 is one past the picture's last, 719.
  const std::vector<Case> cases{
      {"a face of the background's colour",
       [] {
         Image image = makeImage();
         Face face;
         face.top = kBackground;
         drawPlatform(image, face);
         drawPiece(image, 360, 800);
         return image;
       },
       {360, 800}},
      {"the piece over the background, on no face",
       [] {
         Image image = makeImage();
         drawPlatform(image, Face{});
         drawPiece(image, 360, 400);
         return image;
       },
       {360, 400}},
      {"the piece hiding a side corner",
       [] {
         Image image = makeImage();
         drawPlatform(image, Face{});
         drawPiece(image, 262, 800);
         return image;
       },
       {262, 800}},
      {"a top striped in many colours",
       [] {
         Image image = makeImage();
         const Face face;
         drawPlatform(image, face);
         for (int stripe = 0; stripe < 60; ++stripe) {
           const double x0 = 240 + 4 * stripe;
           // The shades repeat every 16 pixels as 150, 175, 200 and 225, so no stretch of one
           // shade is wider than 4 pixels.
           const auto shade = static_cast<std::int64_t>(150 + (stripe % 4) * 25);
           fill(image, {shade, shade, shade},
                [&](double x, double y) { return x >= x0 && x < x0 + 4 && onTop(face, x, y); });
         }
         drawPiece(image, 360, 800);
         return image;
       },
       {360, 800}},
      {"a piece outside the image", [] { return makeImage(); }, {720, 800}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(findLandingFace(c.draw(), c.piece).has_value()) << c.what;
  }
}

TEST(LandingTest, SaysNotFoundForModelsOtherThanEightBitRgba) {
  Image grey;
  grey.model = PixelModel::kGray8;
  grey.width = 720;
  grey.height = 1280;
  // One byte per pixel fills the picture completely, so the model, not a short buffer, is what
  // sets this image apart.
  grey.bytes.assign(720 * 1280, 200);
  EXPECT_FALSE(findLandingFace(grey, {360, 800}).has_value());
  Image deep;
  deep.model = PixelModel::kRGBA16;
  deep.width = 720;
  deep.height = 1280;
  deep.words.assign(720 * 1280 * 4, 40000);
  EXPECT_FALSE(findLandingFace(deep, {360, 800}).has_value());
}

}  // namespace
}  // namespace jumpbot
