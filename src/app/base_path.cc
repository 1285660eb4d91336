#include "app/base_path.h"

namespace jumpbot {

namespace {
std::string& storedBasePath() {
  static std::string path;
  return path;
}
}  // namespace

const std::string& basePath() { return storedBasePath(); }

std::string diagnosticsPath() { return basePath() + "/debugger"; }

void setBasePath(std::string path) { storedBasePath() = std::move(path); }

}  // namespace jumpbot
