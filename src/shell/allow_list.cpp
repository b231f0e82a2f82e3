#include "shell/allow_list.hpp"

#include "vantor/build_settings.hpp"

#include <algorithm>
#include <stdexcept>

namespace vantor::shell {

namespace {

using Host = AllowRule::Host;
using Port = AllowRule::Port;
using Path = AllowRule::Path;

AllowRule fixed(std::string scheme, Host host_kind, std::string host, Port port_kind, std::uint16_t port,
                Path path_kind, std::string path) {
  return AllowRule{std::move(scheme), host_kind, std::move(host), port_kind, port, path_kind, std::move(path)};
}

// A row named by a service's base address: that host, and the port the address gives (test builds
// put the stand-ins on loopback ports), else the default port.
Result<AllowRule> named(std::string_view base, Host host_kind) {
  auto parsed = url::parse(base);
  if (!parsed.ok()) return error("invalid service address {}: {}", base, parsed.error().text);
  AllowRule rule;
  rule.scheme = "https";
  rule.host_kind = host_kind;
  rule.host = parsed->host;
  if (parsed->port) {
    rule.port_kind = Port::exact;
    rule.port = *parsed->port;
  }
  rule.path_kind = Path::any;
  return rule;
}

}  // namespace

std::string AllowRule::pattern() const {
  std::string out = scheme + "://";
  switch (host_kind) {
    case Host::exact:
      out += host;
      break;
    case Host::any:
      out += "*";
      break;
    case Host::subdomain:
      out += "*." + host;
      break;
  }
  if (port_kind == Port::any) out += ":*";
  if (port_kind == Port::exact) out += fmt::format(":{}", port);
  switch (path_kind) {
    case Path::any:
      out += "/*";
      break;
    case Path::prefix:
      out += path + "*";
      break;
    case Path::exact:
      out += path;
      break;
  }
  return out;
}

bool AllowRule::admits(const url::Url& url) const {
  if (url.scheme != scheme) return false;
  switch (host_kind) {
    case Host::exact:
      if (url.host != host) return false;
      break;
    case Host::any:
      break;
    case Host::subdomain: {
      std::string suffix = "." + host;
      if (url.host.size() <= suffix.size() || !url.host.ends_with(suffix)) return false;
      break;
    }
  }
  switch (port_kind) {
    case Port::default_port:
      if (url.port) return false;
      break;
    case Port::any:
      break;
    case Port::exact:
      if (url.effective_port() != port) return false;
      break;
  }
  switch (path_kind) {
    case Path::any:
      return true;
    case Path::prefix:
      return url.path.starts_with(path);
    case Path::exact:
      return url.path == path;
  }
  return false;
}

Result<AllowList> AllowList::from_hosts(const AllowListHosts& hosts) {
  AllowList list;
  auto& rows = list.rules_;
  rows.push_back(VTRY(named(hosts.service, Host::exact)));
  rows.push_back(VTRY(named(hosts.service, Host::subdomain)));
  rows.push_back(fixed("http", Host::exact, "localhost", Port::exact, 3100, Path::any, ""));
  rows.push_back(fixed("https", Host::any, "", Port::default_port, 0, Path::prefix, "/i/"));
  rows.push_back(fixed("http", Host::exact, "localhost", Port::any, 0, Path::prefix, "/i/"));
  rows.push_back(fixed("https", Host::any, "", Port::default_port, 0, Path::exact, "/api/play"));
  rows.push_back(fixed("http", Host::exact, "localhost", Port::any, 0, Path::exact, "/api/play"));
  rows.push_back(fixed("https", Host::any, "", Port::default_port, 0, Path::prefix, "/auth/launcher/"));
  rows.push_back(fixed("http", Host::exact, "localhost", Port::any, 0, Path::prefix, "/auth/launcher/"));
  for (const std::string* base : {&hosts.modrinth, &hosts.curseforge, &hosts.mojang_meta, &hosts.fabric_meta,
                                  &hosts.quilt_meta, &hosts.neoforge_maven, &hosts.forge_maven, &hosts.xbox_user_auth,
                                  &hosts.xsts, &hosts.minecraft_services}) {
    rows.push_back(VTRY(named(*base, Host::exact)));
  }
  return list;
}

const AllowList& AllowList::from_build_settings() {
  namespace s = vantor::settings;
  static const AllowList list = [] {
    auto built = from_hosts({
        .service = std::string(s::kServiceBaseUrl),
        .modrinth = std::string(s::kModrinthBaseUrl),
        .curseforge = std::string(s::kCurseforgeBaseUrl),
        .mojang_meta = std::string(s::kMojangMetaBaseUrl),
        .fabric_meta = std::string(s::kFabricMetaBaseUrl),
        .quilt_meta = std::string(s::kQuiltMetaBaseUrl),
        .neoforge_maven = std::string(s::kNeoforgeMavenBaseUrl),
        .forge_maven = std::string(s::kForgeMavenBaseUrl),
        .xbox_user_auth = std::string(s::kXboxUserAuthBaseUrl),
        .xsts = std::string(s::kXstsBaseUrl),
        .minecraft_services = std::string(s::kMinecraftServicesBaseUrl),
    });
    // The addresses are constants of the build: one that does not parse is a broken build.
    if (!built.ok()) throw std::logic_error(built.error().text);
    return std::move(built).value();
  }();
  return list;
}

std::optional<std::size_t> AllowList::match(const url::Url& url) const {
  // Credentials in a URL would be sent as a login to whatever host it names.
  if (!url.user.empty() || !url.password.empty()) return std::nullopt;
  if (url.host.empty()) return std::nullopt;
  // The parser resolves "." and ".." and their percent-encoded spellings ("%2e%2e") as a browser
  // does; should one ever survive, a server may still read it as a step up, so "/i/%2e%2e/admin"
  // must never pass for "/i/*". A browser's URL never carries them, so refusing costs nothing.
  if (url::has_dot_segment(url.path)) return std::nullopt;
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    if (rules_[i].admits(url)) return i;
  }
  return std::nullopt;
}

std::string display_url(const url::Url& url) { return url.origin() + url.path; }

Result<url::Url> admit_url(const AllowList& list, std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed.ok()) {
    // The text may carry a secret in its query or its user info: show neither.
    std::string shown(text.substr(0, std::min(text.find_first_of("?#"), text.size())));
    if (auto at = shown.rfind('@'); at != std::string::npos) {
      auto authority = shown.find("//");
      std::size_t from = authority == std::string::npos || authority > at ? 0 : authority + 2;
      shown.erase(from, at + 1 - from);
    }
    return error("invalid url: {}: {}", shown, parsed.error().text);
  }
  if (!list.admits(*parsed)) return error("url not allowed: {}", display_url(*parsed));
  return std::move(parsed).value();
}

}  // namespace vantor::shell
