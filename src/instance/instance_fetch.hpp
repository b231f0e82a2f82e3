#pragma once
// Downloading one artifact into an instance: https only, digest checked while it streams into a
// temporary file in the instance's temporary folder, moved into place only when the digest matched;
// a natives jar is unpacked before it is put in place.

#include "instance/artifact.hpp"
#include "lib/command.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace vantor::instance {

// The file's size as it was received: many files come without a declared size.
Result<std::uint64_t> fetch_artifact(std::string_view loadout_id, const ArtifactDto& artifact);

// The digest a repository publishes beside a file ("<url>.sha1"): trimmed, up to the first blank,
// 40 hexadecimal digits of either case.
Result<std::string> published_sha1(const std::string& url);

}  // namespace vantor::instance
