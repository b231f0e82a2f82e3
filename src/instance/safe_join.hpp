#pragma once
// Placing a relative path from the page inside a base directory.

#include "lib/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::instance {

// The plain name components of a "/"-separated relative path: repeated and trailing separators
// collapse, "." components drop out. "empty path" for the empty text; "unsafe path: {}" (the path as
// given) when it is absolute, begins with a "." component, holds a ".." component or a NUL.
Result<std::vector<std::string>> relative_components(std::string_view relative);

// The base joined with those components.
Result<std::filesystem::path> safe_join(const std::filesystem::path& base, std::string_view relative);

}  // namespace vantor::instance
