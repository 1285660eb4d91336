#pragma once

// The simulated adb client: one run of it is one command to the simulated
// phone. It takes exactly the command lines jumpbot sends, plus
// "adb devices":
//
//   devices                                   lists the one simulated device
//   shell rm /sdcard/jump*.png                deletes the matching files
//   shell screencap -p /sdcard/jump.png       writes the current frame there
//   pull /sdcard/jump.png .                   copies it to ./jump.png
//   shell input swipe 320 410 320 410 <ms>    presses for <ms> milliseconds
//
// Its settings come from the environment:
//   JUMPSIM_HOME       the state directory (required; created when missing)
//   JUMPSIM_SCREEN     the screen's size "<width>x<height>", default 1080x2340
//   JUMPSIM_SEED       the game's seed, a decimal, default 1
//   JUMPSIM_MAX_JUMPS  landed jumps that end the game, default 0 (no limit)
//   JUMPSIM_FAIL       "<command>[:<N>]": that command (rm, screencap, pull,
//                      swipe) fails on its N-th call, or on every call
//   JUMPSIM_NOISE      1: every call writes text on both output streams
//   JUMPSIM_FORMAT     the screenshot's PNG layout: rgba8 (default), rgb8,
//                      rgba16, rgb16, gray8, gray16, palette, interlaced
//   JUMPSIM_CORRUPT    empty, cut or text: the screenshot is spoiled so
//   JUMPSIM_PRESS_SCALE  a positive decimal F: each press is held F times as
//                      long as asked, default 1

#include <string>
#include <vector>

namespace jumpbot::sim {

// Serves one call with `args` (the arguments after the program name):
// takes the home's lock for the whole call, does the command, appends the
// call to the home's log and gives the exit status: 0 when the command did
// its work, 1 for a command line it does not take, a setting it cannot
// read, a failure asked for, or a command that could not be done, each with
// a message on standard error.
int runClient(const std::vector<std::string>& args);

}  // namespace jumpbot::sim
