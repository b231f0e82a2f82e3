#include "instance/artifact.hpp"

namespace vantor {

Result<instance::ArtifactDto> ArgReader<instance::ArtifactDto>::read(const json& value) {
  VCHECK(expect_object(value, "ArtifactDto"));
  instance::ArtifactDto artifact;
  artifact.kind = VTRY(field<std::string>(value, "kind"));
  artifact.path = VTRY(field<std::string>(value, "path"));
  artifact.url = VTRY(field<std::string>(value, "url"));
  artifact.sha1 = VTRY(optional_field<std::string>(value, "sha1"));
  return artifact;
}

}  // namespace vantor
