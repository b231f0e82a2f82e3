/*
 * Derives, from a loader name and the versions a user gives, the version id, profile path, Maven
 * coordinate and download address that a Forge or NeoForge installer should have, and decides
 * whether a Forge build uses the older kind of installer that carries its own profile.
 * expected_installer trims the texts and strips their prefixes first; official_installer_url and
 * the own-profile checks then work on its cleaned Minecraft and core versions. Version strings are
 * split by hand into dotted numbers, colon-separated coordinates and dash suffixes. NeoForge's
 * 1.20.1 line takes Forge's naming at every step.
 */
#include "loader_installer/installer_coordinates.hpp"

#include "lib/text.hpp"
#include "vantor/build_settings.hpp"

#include <glib.h>

#include <fmt/format.h>

#include <utility>
#include <vector>

namespace vantor::loader_installer {

// ASCII only: "" and ".5" fail, while an inner "1..2" passes.
bool is_plain_version(std::string_view text) {
  if (text.empty() || text.front() == '.') return false;
  for (char c : text) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                   c == '_' || c == '+' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

namespace {

std::string trim_blanks(std::string_view text) {
  // White space as Unicode counts it.
  auto is_blank = [](gunichar c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
  };
  // The text is made valid UTF-8 first, so the glib walkers below step by whole characters.
  std::string valid = to_valid_utf8(text);
  const char* begin = valid.c_str();
  const char* end = begin + valid.size();
  while (begin < end && is_blank(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    // Null when no character begins before `end`, which stops the trimming.
    const char* last = g_utf8_find_prev_char(begin, end);
    if (last == nullptr || !is_blank(g_utf8_get_char(last))) break;
    end = last;
  }
  return std::string(begin, end);
}

std::string_view without_prefix(std::string_view text, const std::string& prefix) {
  // substr clips to the text's length, so a text shorter than the prefix comes back unchanged.
  if (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
  return text;
}

}  // namespace

std::string strip_forge_version_prefix(std::string_view version, std::string_view minecraft_version) {
  std::string forge_prefix = fmt::format("{}-forge-", minecraft_version);
  // "1.12.2-forge-14.23.5.2847" and "1.12.2-14.23.5.2847" with Minecraft "1.12.2" both give
  // "14.23.5.2847"; a bare "14.23.5.2847" comes back unchanged. Only one prefix is removed.
  if (version.substr(0, forge_prefix.size()) == forge_prefix) return std::string(version.substr(forge_prefix.size()));
  return std::string(without_prefix(version, fmt::format("{}-", minecraft_version)));
}

std::string strip_loader_prefix(std::string_view version, std::string_view loader) {
  return std::string(without_prefix(version, fmt::format("{}-", loader)));
}

bool is_neoforge_forge_line(std::string_view minecraft_version) { return minecraft_version == "1.20.1"; }

// The extension is split off at the first "@" and the rest is split at each ":". For example,
// "a.b:c:1.0:natives@zip" gives "a/b/c/1.0/c-1.0-natives.zip". The resize makes parts 1 to 3 exist
// for short coordinates as empty strings, and parts after the fourth are ignored.
std::string maven_path(std::string_view coordinate) {
  std::string extension = "jar";
  if (auto at = coordinate.find('@'); at != std::string_view::npos) {
    extension = std::string(coordinate.substr(at + 1));
    coordinate = coordinate.substr(0, at);
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto colon = coordinate.find(':', start);
    parts.emplace_back(coordinate.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  std::size_t count = parts.size();
  parts.resize(std::max<std::size_t>(parts.size(), 4));
  std::string group = parts[0];
  for (auto& c : group) {
    if (c == '.') c = '/';
  }
  const std::string& artifact = parts[1];
  const std::string& version = parts[2];
  std::string file = count <= 3 ? fmt::format("{}-{}.{}", artifact, version, extension)
                                : fmt::format("{}-{}-{}.{}", artifact, version, parts[3], extension);
  return fmt::format("{}/{}/{}/{}", group, artifact, version, file);
}

ExpectedInstaller expected_installer(const InstallerRequest& request) {
  std::string trimmed = trim_blanks(request.loader_version);
  ExpectedInstaller out;
  out.minecraft_version = trim_blanks(request.minecraft_version);
  // Only NeoForge outside 1.20.1 uses the "neoforge-{v}" id. Forge, NeoForge 1.20.1 and any other
  // loader get "{mc}-forge-{v}": for "forge", "1.12.2" and "1.12.2-14.23.5.2847", the id is
  // "1.12.2-forge-14.23.5.2847".
  if (request.loader == "neoforge" && !is_neoforge_forge_line(out.minecraft_version)) {
    out.core_version = strip_loader_prefix(trimmed, request.loader);
    out.version_id = fmt::format("neoforge-{}", out.core_version);
  } else {
    out.core_version = strip_forge_version_prefix(trimmed, request.minecraft_version);
    out.version_id = fmt::format("{}-forge-{}", out.minecraft_version, out.core_version);
  }
  out.profile_path = fmt::format("versions/{0}/{0}.json", out.version_id);
  return out;
}

namespace {

// The leading dotted numbers of a version ("14.23.5.2847" -> 14 23 5 2847); parsing stops at the
// first part that is not all digits.
std::vector<long> version_numbers(std::string_view text) {
  std::vector<long> out;
  while (!text.empty()) {
    auto dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    // At most nine digits, so std::stol never overflows.
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string_view::npos) break;
    out.push_back(std::stol(std::string(part)));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return out;
}

}  // namespace

bool expects_own_profile_installer(std::string_view loader, std::string_view minecraft_version,
                                   std::string_view core_version) {
  if (loader != "forge") return false;
  auto mc = version_numbers(minecraft_version);
  // Only "1.x" or "1.x.y" can qualify.
  if (mc.size() < 2 || mc[0] != 1 || mc.size() > 3) return false;
  // Only a whole release name counts: "1.12.2-pre1" is no release.
  std::string whole = fmt::format("{}.{}", mc[0], mc[1]);
  if (mc.size() == 3) whole += fmt::format(".{}", mc[2]);
  // The rebuilt text also rejects leading zeros: "1.06" reads as 1, 6, but "1.6" differs from it.
  if (whole != minecraft_version) return false;
  long minor = mc[1];
  long patch = mc.size() == 3 ? mc[2] : 0;
  // For 1.6, only 1.6.4 and later count; a bare "1.6" has patch 0.
  if (minor == 6) return patch >= 4;
  if (minor < 6 || minor > 12) return false;
  if (minor == 12 && patch == 2) {
    auto build = version_numbers(core_version);
    build.resize(4, 0);
    // After padding to four numbers the comparison is lexicographic: {14,23,5,2847} is below
    // {14,23,5,2851}, so it is true, and 2851 itself is false. "14.23" pads to {14,23,0,0}, which
    // is true.
    return build < std::vector<long>{14, 23, 5, 2851};
  }
  return true;
}

namespace {

bool is_plain_suffix(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
    if (!allowed) return false;
  }
  return true;
}

// The build and the plain suffix after its first "-", if it has one.
std::pair<std::string_view, std::string_view> split_published_suffix(std::string_view core_version) {
  auto dash = core_version.find('-');
  // The split happens only when the first dash has text before it and only letters, digits and
  // dots after it: "10.13.4.1614-1.7.10" gives "10.13.4.1614" and "1.7.10", while "1.2-x_y" and
  // "-abc" stay whole.
  if (dash == 0 || dash == std::string_view::npos || !is_plain_suffix(core_version.substr(dash + 1))) {
    return {core_version, {}};
  }
  return {core_version.substr(0, dash), core_version.substr(dash + 1)};
}

}  // namespace

std::string without_branch_suffix(std::string_view core_version) {
  return std::string(split_published_suffix(core_version).first);
}

std::optional<std::string> own_profile_maven_version(std::string_view url, std::string_view minecraft_version,
                                                     std::string_view core_version) {
  std::string folder = fmt::format("{}/net/minecraftforge/forge/", settings::kForgeMavenBaseUrl);
  if (!url.starts_with(folder)) return std::nullopt;
  std::string_view rest = url.substr(folder.size());
  // The version is the next path segment. Rebuilding the full installer address from it and
  // comparing rejects other files, extra segments and queries.
  std::string version(rest.substr(0, rest.find('/')));
  if (url != forge_installer_url(version)) return std::nullopt;
  auto [build, suffix] = split_published_suffix(core_version);
  std::string plain = fmt::format("{}-{}", minecraft_version, build);
  // A suffix in `core_version` must appear exactly. Without one, a plain suffix is accepted:
  // Minecraft "1.7.10" with build "10.13.4.1614" accepts "1.7.10-10.13.4.1614-1.7.10".
  if (!suffix.empty()) {
    if (version != fmt::format("{}-{}", plain, suffix)) return std::nullopt;
  } else if (version != plain) {
    if (!version.starts_with(plain + "-") || !is_plain_suffix(std::string_view(version).substr(plain.size() + 1))) {
      return std::nullopt;
    }
  }
  return version;
}

// For example, "1.12.2-14.23.5.2847" gives the base followed by
// "/net/minecraftforge/forge/1.12.2-14.23.5.2847/forge-1.12.2-14.23.5.2847-installer.jar".
std::string forge_installer_url(std::string_view maven_version) {
  return fmt::format("{}/{}", settings::kForgeMavenBaseUrl,
                     maven_path(fmt::format("net.minecraftforge:forge:{}:installer", maven_version)));
}

Result<std::string> official_installer_url(const InstallerRequest& request, const ExpectedInstaller& expected) {
  std::string coordinate;
  std::string base_text;
  // A view: for NeoForge, `base_text` owns the text, so the view stays valid until the return.
  std::string_view base;
  if (request.loader == "forge") {
    coordinate = fmt::format("net.minecraftforge:forge:{}-{}:installer", expected.minecraft_version, expected.core_version);
    base = settings::kForgeMavenBaseUrl;
  } else if (request.loader == "neoforge") {
    coordinate = is_neoforge_forge_line(expected.minecraft_version)
                     ? fmt::format("net.neoforged:forge:{}-{}:installer", expected.minecraft_version, expected.core_version)
                     : fmt::format("net.neoforged:neoforge:{}:installer", expected.core_version);
    base_text = fmt::format("{}/releases", settings::kNeoforgeMavenBaseUrl);
    base = base_text;
  } else {
    return error("unsupported installer loader: {}", request.loader);
  }
  return fmt::format("{}/{}", base, maven_path(coordinate));
}

}  // namespace vantor::loader_installer
