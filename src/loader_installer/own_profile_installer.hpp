#pragma once
// Forge installers of the older kind (Minecraft 1.6.4 to 1.12.2) carry the whole version profile
// and the universal jar inside them and know no headless client install. Their install is done
// here from the installer's own content: nothing in the jar is run.

#include "lib/contained_dir.hpp"
#include "lib/json.hpp"
#include "lib/result.hpp"

#include <optional>
#include <string>

namespace vantor::loader_installer {

// The jar's install_profile.json, parsed; none when the jar has no such entry. "read installer
// {}: {}" when the jar cannot be read, "parse installer profile: {}" when the entry is not JSON.
Result<std::optional<json>> read_install_profile(int jar_fd, const std::filesystem::path& shown);

// An install profile of the older kind: an `install` and a `versionInfo` object, no processors.
bool is_own_profile_kind(const std::optional<json>& install_profile);

struct OwnProfileRequest {
  std::string minecraft_version;  // without surrounding blanks
  std::string core_version;       // the Forge build, without prefixes and branch suffix
  std::string maven_version;      // the published version the installer came from
};

// Writes `versionInfo` as versions/<target>/<target>.json and the jar `install.filePath` (plus any
// library the jar holds under maven/<path>) beneath libraries, each atomically; answers the
// written profile. When both are already there as the installer has them, nothing is written.
Result<json> install_own_profile(const ContainedDir& instance, int jar_fd, const std::filesystem::path& shown,
                                 const json& install_profile, const OwnProfileRequest& request);

}  // namespace vantor::loader_installer
