/*
 * Holds one process-wide string in a function-local static, empty until setBasePath replaces it.
 */
#include "main/base_path.h"

namespace jumpbot {

namespace {
std::string& storedBasePath() {
  static std::string path;
  return path;
}
}  // namespace

const std::string& basePath() { return storedBasePath(); }

void setBasePath(std::string path) { storedBasePath() = std::move(path); }

}  // namespace jumpbot
