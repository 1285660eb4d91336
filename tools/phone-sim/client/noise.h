// The stand-in client's stray output on demand.
#pragma once

// Stray output on demand, so that tests can see how a caller copes with a
// client that prints a lot on both streams.

#include <optional>
#include <string_view>

namespace jumpbot::sim {

// Parses the noise switch: "1" turns it on, the empty text and "0" leave it
// off; nullopt for anything else.
std::optional<bool> parseNoiseSetting(std::string_view text);

// Writes a call's noise: lines that begin with "jumpsim: " and name
// `command`, alternately on standard output and standard error, more on each
// than a pipe buffers, so that a reader that drains one stream before the
// other gets stuck.
void writeNoise(std::string_view command);

}  // namespace jumpbot::sim
