// The landing locator: the top face the piece stands on after a jump, and its centre.
#pragma once

// The landing locator: the top face the piece stands on, and its centre.

#include <optional>

#include "base/point.h"
#include "image/image.h"

namespace jumpbot {

// The top face under the piece, in pixels of the reduced screenshot.
struct LandingFace {
  Point centre;  // midpoint of left and right, on the middle of the widest rows
  Point left;    // the face's leftmost pixel on those rows
  Point right;   // the face's rightmost pixel on those rows

  friend bool operator==(const LandingFace&, const LandingFace&) = default;
};

// The top face that the piece at `piece` (as findJumpCube gives it: the
// middle of its foot's widest row) stands on: the region of the lightest
// colour that several pixels beside the foot share, grown across the
// piece's own pixels, its shadow and the face's marks (the rings of a
// ringed top) wherever the face's colour shows past them on both sides of a
// row. Its widest rows are those within 4 pixels of the greatest width; the
// centre is the midpoint of the leftmost and rightmost pixels of the rows
// within one pixel of it (the face's share of the blend with what lies
// beyond counted), on the middle of the widest rows. nullopt for an image
// that is not 8-bit RGBA, for a piece outside the image, and wherever the
// face cannot be told: no colour shared beside the foot, a face of the
// row's background colour, a region that runs off the screen or is too
// small or too lopsided for a top face, or widest rows that the piece may
// hide.
std::optional<LandingFace> findLandingFace(const Image& image, Point piece);

}  // namespace jumpbot
