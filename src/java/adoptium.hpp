#pragma once
// The Adoptium API's answer for the latest runtime of a major version.

#include "lib/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::java {

struct AdoptiumPackage {
  std::string link;                     // the archive's download address
  std::string name;                     // its file name: ".zip" or a gzip-compressed tar
  std::optional<std::string> checksum;  // SHA-256 in hexadecimal
};

// "/v3/assets/latest/{major}/hotspot?image_type=jre&os=linux&architecture=x64&vendor=eclipse" on
// the Adoptium base address of the build.
std::string adoptium_query_url(std::uint32_t major);

// The packages of a JSON array of assets ({binary: {package: {...}}}), in order; the error is the
// reader's text ("missing field `binary`", "invalid type: map, expected a sequence", ...).
Result<std::vector<AdoptiumPackage>> parse_adoptium_assets(std::string_view body);

}  // namespace vantor::java
