#pragma once
// Copying a file over another when it is newer, carrying the modification time along, so that a
// second pass over equal copies finds nothing to do. Both files are named inside a directory handle
// and resolved beneath it (ContainedDir), so a link inside an instance never leads a copy out.

#include "lib/contained_dir.hpp"
#include "lib/result.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantor::instance {

struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  auto operator<=>(const FileTime&) const = default;
};

// The modification time of a path that is (after following links) a regular file; none otherwise.
std::optional<FileTime> modified_time(const std::filesystem::path& path);

// The same for `components` beneath `dir`; a link that leads outside counts as no file.
std::optional<FileTime> modified_time(const ContainedDir& dir, const std::vector<std::string>& components);

// Whether the path is (after following links) a regular file: exactly when it has a modification time.
inline bool is_existing_file(const std::filesystem::path& path) { return modified_time(path).has_value(); }
inline bool is_existing_file(const ContainedDir& dir, const std::vector<std::string>& components) {
  return modified_time(dir, components).has_value();
}

// Copies the file `source` of `source_dir` over `target` of `target_dir` when the source has a
// modification time and the target has none or a strictly earlier one; a same-path pair does
// nothing. The copy is written beside the target and renamed over it (so a link there is replaced,
// not written through), with the source's permission bits and modification time, so a crash or a
// full disk never leaves a truncated target. What it copies are the game's options files, a few
// KiB each: a source over `max_bytes` is refused before anything is written ("larger than the 1 MiB
// limit of an options file"), and the target stays as it was. "copy {} -> {}: {}".
inline constexpr std::size_t kMaxOptionsFileBytes = 1024 * 1024;
Status copy_if_newer(const ContainedDir& source_dir, const std::string& source, const ContainedDir& target_dir,
                     const std::string& target, std::size_t max_bytes = kMaxOptionsFileBytes);

}  // namespace vantor::instance
