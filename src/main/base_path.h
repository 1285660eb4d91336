#pragma once

#include <string>

namespace jumpbot {

// The directory that holds the running executable, set once at start-up.
const std::string& basePath();

// Sets basePath; called by start-up only (and by tests).
void setBasePath(std::string path);

}  // namespace jumpbot
