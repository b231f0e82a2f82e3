#pragma once
// Unpacking a native-library jar into the instance's natives directory.

#include "lib/archive_reader.hpp"
#include "lib/contained_dir.hpp"
#include "lib/result.hpp"

namespace vantor::instance {

// A native-library jar holds a few shared libraries of a few MiB at most; a jar that expands far
// beyond that is not one.
inline constexpr ArchiveLimits kNativesLimits{.bytes = std::uint64_t{64} << 20, .entries = 4096};

// Every file entry of the jar (open as `jar_fd`) lands at natives/<entry name> beneath the instance;
// directory entries, names that climb out or are absolute, and META-INF are skipped. Each file is
// written in `temp_dir_fd` (the instance's temporary folder) and moved into place when complete. A
// jar that would unpack to more than kNativesLimits allows is refused.
Status extract_natives(int jar_fd, const ContainedDir& instance, int temp_dir_fd);

}  // namespace vantor::instance
