#pragma once
// Unpacking a downloaded Java runtime (a gzip-compressed tar or a zip) into a directory.

#include "lib/archive_reader.hpp"
#include "lib/result.hpp"

#include <filesystem>

namespace vantor::java {

// A Temurin JRE unpacks to about 130-200 MB in a few hundred entries, a whole JDK to about 320 MB;
// an archive that expands far beyond that is not a runtime, and would only fill the disk.
inline constexpr ArchiveLimits kRuntimeLimits{.bytes = std::uint64_t{1} << 30, .entries = 100000};

// Removes a runtime directory with everything in it, read-only directories of the archive
// included; failures are ignored.
void remove_runtime_dir(const std::filesystem::path& dir);

// Empties and recreates `target` ("create temp dir: {}"), then unpacks the archive file into it.
// Tar: files, then links, then directories (deepest first), permission bits masked to 0777, file
// times kept; entries with ".." are skipped; links are made after every file and kept only when,
// with all of them in place, they resolve inside the target; nothing is ever written through a
// link. "extract tar.gz: {}". Zip: see extract_zip ("read zip: {}", "zip entry: {}", ...). An
// archive past `limits` is refused ("extract tar.gz: archive expands to more than {} MiB", "...
// holds more than {} entries"; "zip entry: ..." for a zip). On any failure `target` is removed.
Status extract_runtime_archive(const std::filesystem::path& target, const std::filesystem::path& archive, bool zip,
                               ArchiveLimits limits = kRuntimeLimits);

}  // namespace vantor::java
