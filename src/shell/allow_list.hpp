#pragma once
// The scope of the page's HTTP fetch: 19 URL patterns (scheme, host, port, path), built from the
// same build settings as the page's service addresses, so the two never drift. A request (and
// every redirect hop) is matched on its normalised URL, the text that is actually requested.

#include "lib/result.hpp"
#include "lib/url.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::shell {

struct AllowRule {
  enum class Host { exact, any, subdomain };  // subdomain: "*.<host>", never the host itself
  enum class Port { default_port, any, exact };
  enum class Path { any, prefix, exact };

  std::string scheme;
  Host host_kind = Host::exact;
  std::string host;
  Port port_kind = Port::default_port;
  std::uint16_t port = 0;
  Path path_kind = Path::any;
  std::string path;

  // The pattern as written: "https://*.meridia.gg/*", "http://localhost:*/i/*".
  std::string pattern() const;
  // The rule's own parts only: user info, an empty host and dot segments are AllowList::match's.
  bool admits(const url::Url& url) const;
};

// The base addresses the named rows take their host (and, when the address gives one, port) from.
struct AllowListHosts {
  std::string service;
  std::string modrinth;
  std::string curseforge;
  std::string mojang_meta;
  std::string fabric_meta;
  std::string quilt_meta;
  std::string neoforge_maven;
  std::string forge_maven;
  std::string xbox_user_auth;
  std::string xsts;
  std::string minecraft_services;
};

class AllowList {
 public:
  // The list of this build (vantor/build_settings.hpp).
  static const AllowList& from_build_settings();
  // The list for other base addresses; fails when one of them is not an absolute URL.
  static Result<AllowList> from_hosts(const AllowListHosts& hosts);

  const std::vector<AllowRule>& rules() const { return rules_; }
  // The index of the first row that admits the URL.
  std::optional<std::size_t> match(const url::Url& url) const;
  bool admits(const url::Url& url) const { return match(url).has_value(); }

 private:
  std::vector<AllowRule> rules_;
};

// A URL as a refusal may show it: no user info, query or fragment (they may carry secrets).
std::string display_url(const url::Url& url);

// Parses and normalises `text` and checks it against the list: the normalised URL, or
// "invalid url: …" / "url not allowed: …".
Result<url::Url> admit_url(const AllowList& list, std::string_view text);

}  // namespace vantor::shell
