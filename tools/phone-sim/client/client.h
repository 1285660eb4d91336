// The simulated adb client: one run is one of jumpbot's commands to the simulated phone.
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
// It plays the phone of phone-sim/device (the game, its storage in the
// state directory that JUMPSIM_HOME names, its faults), under the settings
// of phone-sim/device/settings.h (JUMPSIM_SCREEN, JUMPSIM_PRESS_SCALE, ...),
// read from the environment; JUMPSIM_NOISE=1 makes every call write text on
// both output streams.

#include <string>
#include <vector>

namespace jumpbot::sim {

// Serves one call with `args` (the arguments after the program name):
// takes the home's lock for the whole call, does the command, appends the
// call to the home's log and gives the exit status: 0 when the command did
// its work, 1 for a command line it does not take, a setting it cannot
// read, a failure asked for, or a command that could not be done, each with
// a message on standard error. Its `shell rm` is content with nothing to
// remove, as it has always been; the phone's own rm, which the phone
// program serves, is not.
int runClient(const std::vector<std::string>& args);

}  // namespace jumpbot::sim
