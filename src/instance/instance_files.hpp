#pragma once
// The files an instance holds, for the install plan's comparison by size.

#include "lib/json.hpp"
#include "lib/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantor::instance {

struct InstanceFileEntry {
  std::string path;  // relative, "/"-joined, invalid UTF-8 replaced
  std::uint64_t size_bytes = 0;
  // The path's own bytes, only when `path` is not them (a name that is not valid UTF-8): `path`
  // then names no file, or another one, and only these bytes remove the file listed.
  std::optional<std::string> raw_path;
};

// Depth first, in the order the system lists entries; only regular files, links neither listed nor
// followed; the temporary folder and files of the form an interrupted write leaves (not yet, or
// never, files of the instance) are left out. An entry that vanishes during the walk (a running
// game rotates logs, writes saves) is left out; any other failure is "list instance: {}".
Result<std::vector<InstanceFileEntry>> walk_instance_files(const std::filesystem::path& dir);

// [{"path":…,"sizeBytes":…},…], with "rawPath" (the bytes in base64) after the size of an entry
// that has them.
Reply instance_list_response(const std::vector<InstanceFileEntry>& entries);

// Standard base64 with padding, and back; none for text that is not strictly that.
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace vantor::instance
