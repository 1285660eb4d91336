// Generated screenshots for the benchmarks: a game-like scene at any phone size, with noise.
#pragma once

// Generated screenshots for the benchmarks: a game-like scene drawn at any
// phone size, with sparse per-channel noise, encoded as a phone would.

#include <cstdint>
#include <vector>

namespace jumpbot::bench {

// How often and how far the noise moves a channel: with a chance of
// `chance` in 256 per channel, by 1 to `levels` levels up or down.
struct NoiseSettings {
  std::uint64_t chance = 24;
  int levels = 2;
};

// The scene as 8-bit RGBA samples, `width` x `height`, opaque: a vertical
// background gradient, a score at the top, three flat-coloured platforms and
// the piece in its colour (54, 52, 92), laid out in proportion to a
// 1080 x 2340 screen, with `noise` added to every colour channel.
std::vector<std::uint8_t> drawScene(std::int64_t width, std::int64_t height, NoiseSettings noise);

// `rgba` (`width` x `height`) as a PNG of colour type 6, 8 bits, at
// libspng's default compression and filtering, as a phone writes its
// screenshots. Empty on failure.
std::vector<unsigned char> encodeScreenshot(const std::vector<std::uint8_t>& rgba,
                                            std::int64_t width, std::int64_t height);

}  // namespace jumpbot::bench
