#pragma once
// The page's request to install Forge or NeoForge into an instance.

#include "instance/artifact.hpp"
#include "lib/args.hpp"

#include <optional>
#include <string>

namespace vantor::loader_installer {

// The installer jar as a loadout artifact; a record of its own so that mismatch texts name it.
struct InstallerArtifactDto : instance::ArtifactDto {};

struct LoaderInstallerSpecDto {
  std::string loader;
  std::string minecraft_version;
  std::string loader_version;
  std::string version_id;
  InstallerArtifactDto artifact;
  std::string profile_path;
};

}  // namespace vantor::loader_installer

namespace vantor {

template <>
struct ArgReader<loader_installer::InstallerArtifactDto> {
  static Result<loader_installer::InstallerArtifactDto> read(const json& value);
};

template <>
struct ArgReader<loader_installer::LoaderInstallerSpecDto> {
  static Result<loader_installer::LoaderInstallerSpecDto> read(const json& value);
};

}  // namespace vantor
