// The screenshot archive: where debugger/ is, the names of its entries, and the rotation into it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace jumpbot {

// The name of the log file in the diagnostics directory.
inline constexpr std::string_view kLogFileName = "debug.log";

// The directory of the running executable, independent of the working
// directory (the program's basePath). Raises a Fault with the system's
// error when the executable's path is unavailable.
std::string executableDirectory();

// The diagnostics directory of a program whose executable lies in
// `basePath`: `basePath` followed by "/debugger" (a forward slash, which
// Windows accepts too).
std::string diagnosticsDirectory(const std::string& basePath);

// The current Unix seconds: the wall clock's nanoseconds since 1970-01-01
// 00:00:00 UTC divided by 10^9, truncated toward zero.
std::int64_t timeStamp();

// The Unix seconds that the diagnostics entry named `fname` carries: the
// name up to its last dot (the whole name when it has none) read as a signed
// decimal integer of 64 bits, with at most one leading "+" or "-", one or
// more ASCII digits and nothing else; leading zeros are allowed. nullopt when
// the name carries no such number.
std::optional<std::int64_t> archiveNumber(std::string_view fname);

// Archives the previous cycle's screenshot and prunes old ones. When
// something exists at `screenshot`, it is renamed (replacing) to
// `diagnosticsDir` + "/" + the decimal Unix seconds of `clock` + ".png", and
// then every entry of `diagnosticsDir` whose name carries a number (see
// archiveNumber) more than 10 seconds older than `clock`, read anew for each
// entry, is removed: a file, read-only too, or an empty directory. The
// rename and the removals are best effort and their outcomes are ignored;
// when nothing is at `screenshot`, nothing at all is done. Raises a Fault
// carrying the listing's error when `diagnosticsDir` cannot be listed.
void rotateScreenshots(const std::string& screenshot, const std::string& diagnosticsDir,
                       const std::function<std::int64_t()>& clock);

// The archive step at the start of every cycle: rotateScreenshots for
// "jump.png" in the working directory, the diagnostics directory
// `diagnosticsDir` and timeStamp.
void debugger(const std::string& diagnosticsDir);

}  // namespace jumpbot
