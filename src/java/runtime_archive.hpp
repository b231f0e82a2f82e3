#pragma once
// Unpacking a downloaded Java runtime (a gzip-compressed tar or a zip) into a directory.

#include "lib/result.hpp"

#include <filesystem>

namespace vantor::java {

// Empties and recreates `target` ("create temp dir: {}"), then unpacks the archive file into it.
// Tar: files, links and directories (the latter applied last, deepest first), permission bits
// masked to 0777, file times kept; entries with ".." are skipped, links are accepted when they
// point inside the target and skipped when they would leave it, nothing is ever written through a
// link. "extract tar.gz: {}". Zip: see extract_zip ("read zip: {}", "zip entry: {}", ...).
Status extract_runtime_archive(const std::filesystem::path& target, const std::filesystem::path& archive, bool zip);

}  // namespace vantor::java
