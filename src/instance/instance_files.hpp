#pragma once
// The files an instance holds, for the install plan's comparison by size.

#include "lib/json.hpp"
#include "lib/result.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantor::instance {

struct InstanceFileEntry {
  std::string path;  // relative, "/"-joined, invalid UTF-8 replaced
  std::uint64_t size_bytes = 0;
};

// Depth first, in the order the system lists entries; only regular files, links neither listed nor
// followed; the temporary folder and files of the form an interrupted write leaves (not yet, or
// never, files of the instance) are left out. An entry that vanishes during the walk (a running
// game rotates logs, writes saves) is left out; any other failure is "list instance: {}".
Result<std::vector<InstanceFileEntry>> walk_instance_files(const std::filesystem::path& dir);

// [{"path":…,"sizeBytes":…},…]
Reply instance_list_response(const std::vector<InstanceFileEntry>& entries);

}  // namespace vantor::instance
