#pragma once
// The update manifest under the maker's service: {"version", "notes", "pub_date", "platforms":
// {"<target>": {"url", "signature"}}} (or "url" and "signature" at the top level), and the
// semantic-version order that decides whether it offers anything.

#include "lib/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::shell {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"; build metadata is dropped

  // "1.2.3", "1.2.3-beta.2+build.5"; a leading "v" is allowed.
  static std::optional<SemanticVersion> parse(std::string_view text);
};

// Semantic-version precedence: negative, zero or positive.
int compare(const SemanticVersion& a, const SemanticVersion& b);

struct UpdateOffer {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  std::string url;        // https
  std::string signature;  // base64 of a minisign signature file
};

// The download for linux x86-64 as an AppImage: the entry "linux-x86_64-appimage", else
// "linux-x86_64", else the top-level url and signature.
inline constexpr std::string_view kUpdateTarget = "linux-x86_64";
inline constexpr std::string_view kUpdatePackage = "appimage";

// What the manifest offers over `current_version`: none when its version is not newer.
Result<std::optional<UpdateOffer>> read_update_manifest(std::string_view body, std::string_view current_version);

}  // namespace vantor::shell
