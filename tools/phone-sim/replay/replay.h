// The replay: a contact sheet of every frame of a game, each marked where its press came down.
#pragma once

// The replay: a contact sheet of every frame of a game, small and in order,
// each marked where the press made on it came down, so that a person sees
// the whole game at a glance. The home keeps a thumbnail of every captured
// frame and the landing points as the game goes on; the sheet is put
// together from them once the game is over.

#include <optional>
#include <vector>

#include "image/image.h"
#include "phone-sim/home/home.h"

namespace jumpbot::sim {

// The width of a thumbnail, in pixels.
inline constexpr int kThumbnailWidth = 90;

// The width of the scale that landing points are measured in.
inline constexpr double kWorldWidth = 720;

// Where a press came down, in the 720-wide scale of the frame it was made
// on, and whether it landed.
struct LandingMark {
  double x = 0;
  double y = 0;
  bool landed = false;
};

// One frame of the sheet.
struct ReplayFrame {
  Image thumbnail;                  // 8-bit RGBA, opaque
  std::optional<LandingMark> mark;  // the press made on this frame, if any
};

// `frame` (8-bit RGBA, opaque) reduced to kThumbnailWidth pixels wide with
// its height in proportion, as opaque kRGBA8Premultiplied.
Image thumbnailOf(const Image& frame);

// The sheet of `frames`, which must not be empty: their thumbnails in order,
// left to right in rows of 10 on a dark ground, every cell as high as the
// highest thumbnail. A frame with a mark gets a red cross (outlined in
// white) where the press came down, and a frame around it: green when the
// press landed, red when it missed. Below the cells a legend says so: a
// green and a red frame, the cross, and their words, in as many lines as
// the sheet's width needs. An opaque kRGBA8 image.
Image contactSheet(const std::vector<ReplayFrame>& frames);

// Keeps a thumbnail of `frame` in the home as the next frame of the game.
// Raises a Fault when it cannot be written.
void recordFrame(const SimHome& home, const Image& frame);

// Notes `mark` for the latest frame kept by recordFrame: the press made on
// it. Only the first press made on a frame counts; before the first frame
// nothing is noted. Raises a Fault when the marks cannot be read or written.
void recordLanding(const SimHome& home, const LandingMark& mark);

// The frames and marks kept in the home so far, in order.
std::vector<ReplayFrame> recordedFrames(const SimHome& home);

// Whether the home holds its replay.png.
bool replayWritten(const SimHome& home);

// Writes the contact sheet of the frames kept so far to the home's
// replay.png. Does nothing when no frame was kept. Raises a Fault when the
// thumbnails or marks cannot be read or the sheet cannot be written.
void writeReplay(const SimHome& home);

}  // namespace jumpbot::sim
