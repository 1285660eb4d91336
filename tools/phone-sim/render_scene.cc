/*
 * Platforms and the piece are built from flat-coloured shapes, each handed to fillShape as a range
 * of rows and a function that gives the span covered in a row. Rows grow downward, and a
 * platform's position is the centre of its top face, so its sides hang below that point.
 * drawPlatform picks the colours and the outline by shape; drawPiece stacks a cone, a foot and a
 * head above one point on the ground.
 */
#include "render_scene.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "game_piece.h"
#include "game_platform.h"

namespace jumpbot::sim {

namespace {

void drawBox(Canvas* canvas, const Platform& p, const PlatformColors& colors) {
  const double a = p.halfWidth;
  const double b = p.halfDepth;
  const double h = p.height;
  // With p at (360, 700), a = 100, b = 58 and h = 60, left is (260, 700), front is (360, 758) and
  // back is (360, 642); the sides then reach down to row 818.
  const Vec left{p.x - a, p.y};
  const Vec right{p.x + a, p.y};
  const Vec front{p.x, p.y + b};
  const Vec back{p.x, p.y - b};
  // Corners go round the outline in order. Both sides use the vertical edge below front, so they
  // meet at p.x, and their upper edges are the lower edges of the top.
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
    // At this row the ellipse is also 2a wide, so the rectangle passes into the curve without a
    // step.
    if (y <= bottomCentre.y) return Span{p.x - a, p.x + a};
    return ellipseSpan(bottomCentre, a, b, y);
  };
  fillShape(canvas, p.y, p.y + h + b, colors.left, [&](double y) -> std::optional<Span> {
    std::optional<Span> span = side(y);
    // Clipping at the middle column gives each shade its half of the same outline. A row without a
    // span stays empty.
    if (span) span->right = std::min(span->right, p.x);
    return span;
  });
  fillShape(canvas, p.y, p.y + h + b, colors.right, [&](double y) -> std::optional<Span> {
    std::optional<Span> span = side(y);
    if (span) span->left = std::max(span->left, p.x);
    return span;
  });
  // The top has to come last: the side's rectangle starts at the top face's middle row and so
  // covers the lower half of this ellipse.
  fillShape(canvas, p.y - b, p.y + b, colors.top,
            [&](double y) { return ellipseSpan({p.x, p.y}, a, b, y); });
}

}  // namespace

void drawPlatform(Canvas* canvas, const Platform& platform) {
  const PlatformColors colors = platformColors(platform.color);
  if (platform.shape == PlatformShape::kBox) {
    drawBox(canvas, platform, colors);
  } else {
    // Every shape other than kBox ends up here, so a new shape needs a branch of its own.
    drawCylinder(canvas, platform, colors);
  }
}

void drawPiece(Canvas* canvas, double x, double y) {
  // Heights are measured upward from the foot's centre and therefore subtracted from y. The three
  // parts share one colour, so their overlaps leave no visible seam.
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
