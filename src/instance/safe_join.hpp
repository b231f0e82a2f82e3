#pragma once
// Placing a relative path from the page inside a base directory.

#include "lib/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::instance {

// The folder inside every instance where downloads wait until they are verified and moved into
// place: on the instance's own file system, so the move is one rename, and in one place, so what an
// interrupted download leaves is found and swept.
inline constexpr std::string_view kTempFolder = ".vantor-tmp";

// Whether `name`, directly inside an instance, is one of the folders the launcher, the game or a
// loader rely on (mods, config, saves, versions, libraries, assets, natives, the temporary folder).
bool is_owned_folder(std::string_view name);

// The plain name components of a "/"-separated relative path naming one file: repeated separators
// collapse and inner "." components drop out. "empty path" for the empty text; "unsafe path: {}"
// (the path as given) when it is absolute, begins with a "." component, holds a ".." component or a
// NUL, ends in a separator or a "." (it would name a folder), names one of the instance's own
// folders, or leads into the temporary folder.
Result<std::vector<std::string>> relative_components(std::string_view relative);

// The base joined with those components.
Result<std::filesystem::path> safe_join(const std::filesystem::path& base, std::string_view relative);

}  // namespace vantor::instance
