#include "loader_installer/installer_spec.hpp"

namespace vantor {

Result<loader_installer::InstallerArtifactDto> ArgReader<loader_installer::InstallerArtifactDto>::read(const json& value) {
  VCHECK(expect_object(value, "InstallerArtifactDto"));
  loader_installer::InstallerArtifactDto artifact;
  artifact.kind = VTRY(field<std::string>(value, "kind"));
  artifact.path = VTRY(field<std::string>(value, "path"));
  artifact.url = VTRY(field<std::string>(value, "url"));
  artifact.sha1 = VTRY(optional_field<std::string>(value, "sha1"));
  return artifact;
}

Result<loader_installer::LoaderInstallerSpecDto> ArgReader<loader_installer::LoaderInstallerSpecDto>::read(const json& value) {
  VCHECK(expect_object(value, "LoaderInstallerSpecDto"));
  loader_installer::LoaderInstallerSpecDto spec;
  spec.loader = VTRY(field<std::string>(value, "loader"));
  spec.minecraft_version = VTRY(field<std::string>(value, "minecraftVersion"));
  spec.loader_version = VTRY(field<std::string>(value, "loaderVersion"));
  spec.version_id = VTRY(field<std::string>(value, "versionId"));
  spec.artifact = VTRY(field<loader_installer::InstallerArtifactDto>(value, "artifact"));
  spec.profile_path = VTRY(field<std::string>(value, "profilePath"));
  return spec;
}

}  // namespace vantor
