#pragma once

#include <string>

namespace jumpbot {

// Whether something exists at `path`: true when its file status can be read,
// whatever kind of entry it is; false when the query fails because nothing is
// there; true, with the error in *error when given, on any other failure.
bool exists(const std::string& path, std::string* error = nullptr);

}  // namespace jumpbot
