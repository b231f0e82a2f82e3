#pragma once
// Copying a file over another when it is newer, carrying the modification time along, so that a
// second pass over equal copies finds nothing to do.

#include "lib/result.hpp"

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace vantor::instance {

struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  auto operator<=>(const FileTime&) const = default;
};

// The modification time of a path that is (after following links) a regular file; none otherwise.
std::optional<FileTime> modified_time(const std::filesystem::path& path);

// Whether the path is (after following links) a regular file: exactly when it has a modification time.
inline bool is_existing_file(const std::filesystem::path& path) { return modified_time(path).has_value(); }

// Copies source over target when the source has a modification time and the target has none or
// a strictly earlier one; a same-path pair does nothing. The copy is written beside the target and
// renamed over it, with the source's permission bits and modification time, so a crash or a full
// disk never leaves a truncated target. "copy {} -> {}: {}".
Status copy_if_newer(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace vantor::instance
