// The game's objects drawn: platforms, shadows, the piece and the menu capsule.
#include "phone-sim/render/scene.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "phone-sim/game/piece.h"
#include "phone-sim/game/platform.h"

namespace jumpbot::sim {

namespace {

// The shadow falls toward the lower left, this far per unit of the
// platform's height.
constexpr Vec kShadowReach{-0.5, 0.25};
// The shadow's soft edge: this many layers, each kShadowStep wider than the
// next and darkening by kShadowLayerOpacity, so that the inside is the
// ground's colour times about 0.86.
constexpr int kShadowLayers = 4;
constexpr double kShadowStep = 2;
constexpr double kShadowLayerOpacity = 0.037;
constexpr draw::Rgb8 kBlack{0, 0, 0};
constexpr draw::Rgb8 kWhite{255, 255, 255};
// Corners of the polygon that stands in for an elliptical footprint.
constexpr int kEllipseCorners = 48;

// The menu capsule, in the screen's rows and columns: the app that hosts
// the game draws it, not the game's layout, so it stays at the top of a
// tall screen while the layout is centred.
constexpr double kCapsuleTop = 30;
constexpr double kCapsuleBottom = 92;
constexpr double kCapsuleLeft = 510;
constexpr double kCapsuleRight = 700;
constexpr double kCapsuleOpacity = 0.6;
// Its marks: a row of three dots on the left, the middle one larger, a
// divider, and a ring around a dot on the right.
constexpr double kMarkOpacity = 0.55;
constexpr double kDividerOpacity = 0.2;
constexpr double kDotsCentre = 557;
constexpr double kDotSpacing = 17;
constexpr double kDotRadius = 4;
constexpr double kMiddleDotRadius = 5.5;
constexpr double kDividerX = 605;
constexpr double kDividerHalfHeight = 17;
constexpr double kRingCentre = 652;
constexpr double kRingOuter = 14;
constexpr double kRingInner = 10.5;
constexpr double kRingDotRadius = 4;

void blendCircle(Canvas* canvas, Vec centre, double radius, draw::Rgb8 color, double opacity) {
  blendShape(canvas, centre.y - radius, centre.y + radius, color, opacity,
             [&](double y) { return ellipseSpan(centre, radius, radius, y); });
}

void drawBox(Canvas* canvas, const Platform& p, const PlatformColors& colors) {
  const double a = p.halfWidth;
  const double b = p.halfDepth;
  const double h = p.height;
  const Vec left{p.x - a, p.y};
  const Vec right{p.x + a, p.y};
  const Vec front{p.x, p.y + b};
  const Vec back{p.x, p.y - b};
  const std::vector<Vec> leftSide{left, front, {front.x, front.y + h}, {left.x, left.y + h}};
  const std::vector<Vec> rightSide{front, right, {right.x, right.y + h}, {front.x, front.y + h}};
  const std::vector<Vec> top{back, right, front, left};
  fillShape(canvas, p.y, p.y + b + h, colors.left,
            [&](double y) { return polygonSpan(leftSide, y); });
  fillShape(canvas, p.y, p.y + b + h, colors.right,
            [&](double y) { return polygonSpan(rightSide, y); });
  fillShape(canvas, p.y - b, p.y + b, colors.top, [&](double y) { return polygonSpan(top, y); });
}

void drawCylinder(Canvas* canvas, const Platform& p, const PlatformColors& colors) {
  const double a = p.halfWidth;
  const double b = p.halfDepth;
  const double h = p.height;
  const Vec bottomCentre{p.x, p.y + h};
  // The side: a rectangle down from the top face's middle row, closed by
  // the lower half of the bottom ellipse.
  const auto side = [&](double y) -> std::optional<Span> {
    if (y <= bottomCentre.y) return Span{p.x - a, p.x + a};
    return ellipseSpan(bottomCentre, a, b, y);
  };
  fillShape(canvas, p.y, p.y + h + b, colors.left, [&](double y) -> std::optional<Span> {
    std::optional<Span> span = side(y);
    if (span) span->right = std::min(span->right, p.x);
    return span;
  });
  fillShape(canvas, p.y, p.y + h + b, colors.right, [&](double y) -> std::optional<Span> {
    std::optional<Span> span = side(y);
    if (span) span->left = std::max(span->left, p.x);
    return span;
  });
  fillShape(canvas, p.y - b, p.y + b, colors.top,
            [&](double y) { return ellipseSpan({p.x, p.y}, a, b, y); });
}

}  // namespace

void drawPlatform(Canvas* canvas, const Platform& platform) {
  const PlatformColors colors = platformColors(platform.color);
  if (platform.shape == PlatformShape::kBox) {
    drawBox(canvas, platform, colors);
  } else {
    drawCylinder(canvas, platform, colors);
  }
}

void drawShadow(Canvas* canvas, const Platform& p) {
  const Vec base{p.x, p.y + p.height};
  const Vec reach{kShadowReach.x * p.height, kShadowReach.y * p.height};
  // From the widest, faintest layer in to the narrowest; where they overlap
  // they darken together.
  for (int layer = kShadowLayers; layer >= 1; --layer) {
    const double grow = kShadowStep * layer;
    const double a = p.halfWidth + grow;
    const double b = p.halfDepth + grow;
    std::vector<Vec> footprint =
        p.shape == PlatformShape::kBox
            ? std::vector<Vec>{{base.x - a, base.y}, {base.x, base.y - b},
                               {base.x + a, base.y}, {base.x, base.y + b}}
            : ellipseCorners(base, a, b, kEllipseCorners);
    const std::size_t corners = footprint.size();
    for (std::size_t i = 0; i < corners; ++i) {
      footprint.push_back({footprint[i].x + reach.x, footprint[i].y + reach.y});
    }
    const std::vector<Vec> shadow = convexHull(std::move(footprint));
    blendShape(canvas, base.y - b, base.y + b + reach.y, kBlack, kShadowLayerOpacity,
               [&](double y) { return polygonSpan(shadow, y); });
  }
}

void drawMenuCapsule(Canvas* canvas) {
  const double top = kCapsuleTop;
  const double bottom = kCapsuleBottom;
  const double radius = (bottom - top) / 2;
  const double middle = top + radius;
  blendShape(canvas, top, bottom, kWhite, kCapsuleOpacity, [&](double y) -> std::optional<Span> {
    const double dy = y - middle;
    if (std::fabs(dy) > radius) return std::nullopt;
    const double half = std::sqrt(radius * radius - dy * dy);
    return Span{kCapsuleLeft + radius - half, kCapsuleRight - radius + half};
  });

  blendCircle(canvas, {kDotsCentre - kDotSpacing, middle}, kDotRadius, kBlack, kMarkOpacity);
  blendCircle(canvas, {kDotsCentre, middle}, kMiddleDotRadius, kBlack, kMarkOpacity);
  blendCircle(canvas, {kDotsCentre + kDotSpacing, middle}, kDotRadius, kBlack, kMarkOpacity);
  blendShape(canvas, middle - kDividerHalfHeight, middle + kDividerHalfHeight, kBlack,
             kDividerOpacity,
             [](double) { return std::optional<Span>(Span{kDividerX - 0.5, kDividerX + 0.5}); });

  // The ring, as the parts of the outer circle left and right of the inner
  // one in each row.
  const Vec ring{kRingCentre, middle};
  const auto ringPart = [&](bool left) {
    return [&, left](double y) -> std::optional<Span> {
      std::optional<Span> outer = ellipseSpan(ring, kRingOuter, kRingOuter, y);
      const std::optional<Span> inner = ellipseSpan(ring, kRingInner, kRingInner, y);
      if (!outer) return outer;
      // A row above or below the hole: the left part takes all of it.
      if (!inner) return left ? outer : std::optional<Span>();
      // A hair's breadth apart, so that no pixel is laid on twice.
      if (left) {
        outer->right = inner->left - 1e-9;
      } else {
        outer->left = inner->right + 1e-9;
      }
      return outer;
    };
  };
  blendShape(canvas, middle - kRingOuter, middle + kRingOuter, kBlack, kMarkOpacity,
             ringPart(true));
  blendShape(canvas, middle - kRingOuter, middle + kRingOuter, kBlack, kMarkOpacity,
             ringPart(false));
  blendCircle(canvas, ring, kRingDotRadius, kBlack, kMarkOpacity);
}

void drawPiece(Canvas* canvas, double x, double y) {
  const std::vector<Vec> cone{{x - kConeTopHalfWidth, y - kConeTop},
                              {x + kConeTopHalfWidth, y - kConeTop},
                              {x + kConeBottomHalfWidth, y - kConeBottom},
                              {x - kConeBottomHalfWidth, y - kConeBottom}};
  fillShape(canvas, y - kConeTop, y - kConeBottom, kPieceColor,
            [&](double row) { return polygonSpan(cone, row); });
  fillShape(canvas, y - kFootHalfHeight, y + kFootHalfHeight, kPieceColor,
            [&](double row) { return ellipseSpan({x, y}, kFootHalfWidth, kFootHalfHeight, row); });
  const Vec head{x, y - kHeadCentre};
  fillShape(canvas, head.y - kHeadRadius, head.y + kHeadRadius, kPieceColor,
            [&](double row) { return ellipseSpan(head, kHeadRadius, kHeadRadius, row); });
}

}  // namespace jumpbot::sim
