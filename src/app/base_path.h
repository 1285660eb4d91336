// The program's base path: the executable's directory, set once at start-up.
#pragma once

#include <string>

namespace jumpbot {

// The directory that holds the running executable, set once at start-up.
const std::string& basePath();

// The diagnostics directory: basePath() followed by "/debugger".
std::string diagnosticsPath();

// Sets basePath; called by start-up only (and by tests).
void setBasePath(std::string path);

}  // namespace jumpbot
