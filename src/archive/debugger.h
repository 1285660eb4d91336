#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace jumpbot {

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
// basePath() + "/debugger" and timeStamp.
void debugger();

}  // namespace jumpbot
