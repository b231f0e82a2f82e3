#pragma once
// What a Forge or NeoForge installer request must look like: the version id, profile path,
// installer coordinate, address and path that the requested versions imply.

#include "lib/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::loader_installer {

// Version text that may go into a URL or a path: letters, digits, ".", "_", "+", "-", not empty
// and not starting with ".".
bool is_plain_version(std::string_view text);

// `v` without "{minecraft}-forge-" or else "{minecraft}-" at its start.
std::string strip_forge_version_prefix(std::string_view version, std::string_view minecraft_version);

// `v` without "{loader}-" at its start.
std::string strip_loader_prefix(std::string_view version, std::string_view loader);

// NeoForge's first line, for Minecraft 1.20.1 (47.1.x), kept Forge's artifact and version ids:
// net.neoforged:forge:1.20.1-{v} installing "1.20.1-forge-{v}". Every later line is
// net.neoforged:neoforge:{v} installing "neoforge-{v}". `minecraft_version` without blanks.
bool is_neoforge_forge_line(std::string_view minecraft_version);

// group:artifact:version[:classifier][@extension] to its repository path.
std::string maven_path(std::string_view coordinate);

// Forge for Minecraft 1.6.4 to 1.12.2 (on 1.12.2 the builds before 14.23.5.2851) comes as an
// installer of the older kind, which carries its own version profile and no processors.
// `minecraft_version` without blanks, `core_version` the build without prefixes.
bool expects_own_profile_installer(std::string_view loader, std::string_view minecraft_version,
                                   std::string_view core_version);

// Such a build without the suffix it may be named with: some builds were published as
// "{mc}-{build}-{suffix}", the suffix "{mc}" itself or another plain one ("mc172", "1.10.0").
std::string without_branch_suffix(std::string_view core_version);

// The published version an installer address of the older kind names, when it is the Forge
// repository's installer of the build `core_version` names: "{mc}-{build}", or
// "{mc}-{build}-{suffix}" with a plain suffix (letters, digits, dots), the very suffix
// `core_version` carries when it carries one. Nothing for any other address.
std::optional<std::string> own_profile_maven_version(std::string_view url, std::string_view minecraft_version,
                                                     std::string_view core_version);

// The address of the Forge installer published as `maven_version`.
std::string forge_installer_url(std::string_view maven_version);

struct InstallerRequest {
  std::string loader;
  std::string minecraft_version;  // as given
  std::string loader_version;     // as given
};

struct ExpectedInstaller {
  std::string minecraft_version;  // without surrounding blanks
  std::string core_version;       // the loader version without surrounding blanks and prefix
  std::string version_id;
  std::string profile_path;
};

ExpectedInstaller expected_installer(const InstallerRequest& request);

// The address of the installer that `expected` (derived from `request`) names: "unsupported
// installer loader: {}" for anything but "forge" and "neoforge".
Result<std::string> official_installer_url(const InstallerRequest& request, const ExpectedInstaller& expected);

}  // namespace vantor::loader_installer
