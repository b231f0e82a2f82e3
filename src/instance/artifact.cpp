#include "instance/artifact.hpp"

namespace vantor {

Result<instance::ArtifactDto> instance::read_artifact(const json& value, std::string_view record) {
  VCHECK(expect_object(value, record));
  ArtifactDto artifact;
  artifact.kind = VTRY(field<std::string>(value, "kind"));
  artifact.path = VTRY(field<std::string>(value, "path"));
  artifact.url = VTRY(field<std::string>(value, "url"));
  artifact.sha1 = VTRY(optional_field<std::string>(value, "sha1"));
  return artifact;
}

Result<instance::ArtifactDto> ArgReader<instance::ArtifactDto>::read(const json& value) {
  return instance::read_artifact(value, "ArtifactDto");
}

}  // namespace vantor
