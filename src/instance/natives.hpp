#pragma once
// Unpacking a native-library jar into the instance's natives directory.

#include "lib/result.hpp"

#include <filesystem>

namespace vantor::instance {

// Every file entry of the jar lands at natives/<entry name>; directory entries, names that climb
// out or are absolute, and META-INF are skipped. `shown_as` is the path the texts name for the jar
// ("open {}: {}"), which may differ from the file read (a download not yet in place).
Status extract_natives(const std::filesystem::path& jar, const std::filesystem::path& natives_dir,
                       const std::filesystem::path& shown_as);

}  // namespace vantor::instance
