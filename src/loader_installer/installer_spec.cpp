#include "loader_installer/installer_spec.hpp"

namespace vantor {

Result<loader_installer::InstallerArtifactDto> ArgReader<loader_installer::InstallerArtifactDto>::read(const json& value) {
  return loader_installer::InstallerArtifactDto{VTRY(instance::read_artifact(value, "InstallerArtifactDto"))};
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
