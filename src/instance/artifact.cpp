#include "instance/artifact.hpp"

#include "lib/download.hpp"

namespace vantor {

Result<instance::ArtifactDto> instance::read_artifact(const json& value, std::string_view record) {
  VCHECK(expect_object(value, record));
  ArtifactDto artifact;
  artifact.kind = VTRY(field<std::string>(value, "kind"));
  artifact.path = VTRY(field<std::string>(value, "path"));
  artifact.url = VTRY(field<std::string>(value, "url"));
  artifact.sha1 = VTRY(optional_field<std::string>(value, "sha1"));
  if (auto list = value.find("acceptedSha1s"); list != value.end() && !list->is_null()) {
    if (!list->is_array()) return error("invalid type: {}, expected a sequence", list->type_name());
    for (const auto& entry : *list) {
      if (entry.is_string() && download::is_sha1_hex(entry.get_ref<const std::string&>())) {
        artifact.accepted_sha1s.push_back(entry.get<std::string>());
      }
    }
  }
  return artifact;
}

std::vector<std::string> instance::accepted_digests(const ArtifactDto& artifact) {
  std::vector<std::string> out;
  if (artifact.sha1) out.push_back(*artifact.sha1);
  for (const auto& digest : artifact.accepted_sha1s) {
    bool known = false;
    for (const auto& earlier : out) known = known || download::same_hex(earlier, digest);
    if (!known) out.push_back(digest);
  }
  return out;
}

Result<instance::ArtifactDto> ArgReader<instance::ArtifactDto>::read(const json& value) {
  return instance::read_artifact(value, "ArtifactDto");
}

}  // namespace vantor
