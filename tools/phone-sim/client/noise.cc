// The stand-in client's stray output on demand (see noise.h).
#include "phone-sim/client/noise.h"

#include <string>

#include "platform/console.h"

namespace jumpbot::sim {

std::optional<bool> parseNoiseSetting(std::string_view text) {
  if (text.empty() || text == "0") return false;
  if (text == "1") return true;
  return std::nullopt;
}

void writeNoise(std::string_view command) {
  // 96 lines of 1 KiB on each stream: more than the 64 KiB of a Linux pipe.
  constexpr int kLines = 96;
  constexpr std::size_t kLineBytes = 1024;
  for (int i = 1; i <= kLines; ++i) {
    for (const bool toOutput : {true, false}) {
      std::string line = "jumpsim: " + std::string(command) + ": noise " + std::to_string(i) +
                         " of " + std::to_string(kLines) +
                         (toOutput ? " on standard output " : " on standard error ");
      line.resize(kLineBytes - 1, '.');
      line += '\n';
      // Noise is best effort: a closed stream changes nothing.
      if (toOutput) {
        (void)platform::writeStandardOutput(line);
      } else {
        (void)platform::writeStandardError(line);
      }
    }
  }
}

}  // namespace jumpbot::sim
