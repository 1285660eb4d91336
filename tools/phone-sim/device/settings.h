// The simulated phone's settings, read from the JUMPSIM_* environment variables.
#pragma once

// The simulated phone's settings, read from the JUMPSIM_* environment
// variables, the same for the stand-in client and for the phone:
//   JUMPSIM_SCREEN     the screen's size "<width>x<height>", default 1080x2340
//   JUMPSIM_SEED       the game's seed, a decimal, default 1
//   JUMPSIM_MAX_JUMPS  landed jumps that end the game, default 0 (no limit)
//   JUMPSIM_FAIL       "<fault>[:<N>]", see faults.h
//   JUMPSIM_FORMAT     the screenshot's PNG layout: rgba8 (default), rgb8,
//                      rgba16, rgb16, gray8, gray16, palette, interlaced
//   JUMPSIM_CORRUPT    empty, cut or text: the screenshot is spoiled so
//   JUMPSIM_SHELL      v2 (default) or v1: an old phone without shell_v2,
//                      whose commands' exit statuses are lost
//   JUMPSIM_PRESS_SCALE  a positive decimal F: each press is held F times as
//                      long as asked, default 1
//   JUMPSIM_LINK       bytes per second the phone's link carries (default:
//                      as fast as it goes)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "phone-sim/device/faults.h"
#include "phone-sim/render/frame_png.h"

namespace jumpbot::sim {

// Everything a call reads from the environment.
struct Settings {
  std::int64_t width = 1080;
  std::int64_t height = 2340;
  std::uint64_t seed = 1;
  std::int64_t maxJumps = 0;
  FailSetting fail;
  FrameFormat format = FrameFormat::kRGBA8;
  Corruption corruption = Corruption::kNone;
  double pressScale = 1;  // the touch holds each press this many times as long
  bool shellV2 = true;
  std::int64_t linkBytesPerSecond = 0;  // 0: no limit
};

// The value of the environment variable `name`; empty when it is unset.
std::string_view environment(const char* name);

// The settings, or nullopt with *error set to the message about the first
// one that cannot be read.
std::optional<Settings> readSettings(std::string* error);

}  // namespace jumpbot::sim
