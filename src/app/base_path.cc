// The executable's directory as start-up stored it, and the diagnostics path under it.
#include "app/base_path.h"

#include "archive/archive.h"

namespace jumpbot {

namespace {
std::string& storedBasePath() {
  static std::string path;
  return path;
}
}  // namespace

const std::string& basePath() { return storedBasePath(); }

std::string diagnosticsPath() { return diagnosticsDirectory(basePath()); }

void setBasePath(std::string path) { storedBasePath() = std::move(path); }

}  // namespace jumpbot
