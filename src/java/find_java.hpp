#pragma once
// Finding the java executable inside an unpacked runtime, wherever the archive put it.

#include <filesystem>
#include <optional>
#include <string>

namespace vantor::java {

// The first entry named "java" in a directory named "bin" under the root: depth first with an
// explicit stack, every entry of a directory examined before its subdirectories, the last
// subdirectory listed searched first; links to directories are never entered.
std::optional<std::filesystem::path> find_java_binary(const std::filesystem::path& root);

// A bare program name as process creation finds it: the first executable regular file of that name
// in a directory of PATH (the system default path when PATH is unset).
std::optional<std::filesystem::path> find_on_search_path(const std::string& name);

}  // namespace vantor::java
