#pragma once
// Whole-file reads with the failures as OS error texts.

#include "lib/result.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace vantor {

// The file's bytes; none when it does not exist; otherwise the OS error text as the error.
Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path);

}  // namespace vantor
