#pragma once
// One file of a loadout that the page asks to be placed in the instance.

#include "lib/args.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::instance {

struct ArtifactDto {
  std::string kind;  // only the exact "natives" is acted on; "asset" marks data, every other kind code
  std::string path;  // relative to the instance directory, "/"-separated
  std::string url;
  std::optional<std::string> sha1;  // hexadecimal, either case; absent or null: none given
  // Digests any one of which the file may have (a library some repositories serve in more than
  // one build); entries that are not 40 hexadecimal digits are dropped when read.
  std::vector<std::string> accepted_sha1s;
};

// `sha1` and the accepted list together: the file passes when its SHA-1 is any one of them.
std::vector<std::string> accepted_digests(const ArtifactDto& artifact);

// Reads the record's four members; `record` names it in the type mismatch text.
Result<ArtifactDto> read_artifact(const json& value, std::string_view record);

}  // namespace vantor::instance

namespace vantor {

template <>
struct ArgReader<instance::ArtifactDto> {
  static Result<instance::ArtifactDto> read(const json& value);
};

}  // namespace vantor
