// How the wire behaves and fails: features, authorization, a cut link, a slow link.
#pragma once

// How the wire itself behaves and fails, whatever the device behind it: the
// features it announces, authorization, a link cut during a pull, a slow
// link.

#include <cstdint>
#include <optional>

namespace jumpbot::wire {

struct WireOptions {
  // Announces shell_v2: shell commands carry stdout, stderr and an exit
  // status. Without it (a phone before Android 7) the host opens plain
  // "shell:" streams and the exit status is lost.
  bool shellV2 = true;
  // Announces stat_v2: the host stats files with STA2/LST2 and gets the
  // errno; without it, with STAT.
  bool statV2 = true;
  // The phone asks for a key and never accepts one: the host sees it as
  // unauthorized.
  bool unauthorized = false;
  // The link is cut in the middle of a pull (a RECV): of the N-th one since
  // the phone started, or of the first when 0; none when unset. After the
  // cut the phone takes no more connections.
  std::optional<std::int64_t> dropPull;
  // Bytes per second the phone's writes may take (0: as fast as the link).
  std::int64_t linkBytesPerSecond = 0;
};

}  // namespace jumpbot::wire
