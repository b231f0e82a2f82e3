// The arguments of commands, read from the page's payload text as the command channel reads it
// (lone surrogate escapes replaced, duplicate keys refused) and then by the commands' own readers:
// instance_fetch, instance_remove, loader_install, launch_spawn, java_ensure and launch_wait.
//
// Properties:
// - the command's arguments are accepted exactly when each of its keys holds a value of its type
//   (checked here by a table of types written apart from the readers); otherwise the refusal
//   names the first key that does not, in the command's order, as "invalid args `{key}` for
//   command `{command}`: {cause}", a missing key with the cause "command {command} missing
//   required key {key}";
// - a key the command does not define changes nothing;
// - what is accepted is the payload's value: every text as sent;
// - a loadout id is taken exactly when it is 1 to 128 of A-Z, a-z, 0-9, "-", "." and "_", and not
//   "." or ".."; a path the page names inside an instance, once taken, is plain components only,
//   nothing absolute and nothing that climbs.

#include "fuzz_support.hpp"
#include "instance/artifact.hpp"
#include "instance/instance_dir.hpp"
#include "instance/safe_join.hpp"
#include "launch/launch_spec.hpp"
#include "lib/args.hpp"
#include "lib/json.hpp"
#include "loader_installer/installer_spec.hpp"

#include <fmt/format.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using vantor::json;
using vantor::fuzz::expect;
using vantor::fuzz::property_failed;

// ---- the types the page must send, by the table of commands ----------------------------------

bool is_text(const json& v) { return v.is_string(); }
bool is_whole_up_to(const json& v, std::uint64_t max) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= max;
  return v.is_number_integer() && v.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(v.get<std::int64_t>()) <= max;
}
bool is_u32(const json& v) { return is_whole_up_to(v, std::numeric_limits<std::uint32_t>::max()); }
bool is_u64(const json& v) { return is_whole_up_to(v, std::numeric_limits<std::uint64_t>::max()); }
bool is_bool(const json& v) { return v.is_boolean(); }

bool has(const json& object, const char* key, bool (*type)(const json&)) {
  return object.contains(key) && type(object.at(key));
}
bool absent_or(const json& object, const char* key, bool (*type)(const json&)) {
  return !object.contains(key) || type(object.at(key));
}

bool is_artifact(const json& v) {
  return v.is_object() && has(v, "kind", is_text) && has(v, "path", is_text) && has(v, "url", is_text) &&
         absent_or(v, "sha1", [](const json& s) { return s.is_null() || s.is_string(); }) &&
         absent_or(v, "acceptedSha1s", [](const json& s) { return s.is_null() || s.is_array(); });
}
bool is_text_list(const json& v) {
  return v.is_array() && std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_string(); });
}
bool is_installer_spec(const json& v) {
  return v.is_object() && has(v, "loader", is_text) && has(v, "minecraftVersion", is_text) &&
         has(v, "loaderVersion", is_text) && has(v, "versionId", is_text) && has(v, "artifact", is_artifact) &&
         has(v, "profilePath", is_text);
}
bool is_launch_spec(const json& v) {
  return v.is_object() && has(v, "javaPath", is_text) && has(v, "mainClass", is_text) &&
         absent_or(v, "jvmArgs", is_text_list) && absent_or(v, "gameArgs", is_text_list) && has(v, "gameDir", is_text);
}

struct Key {
  const char* name;
  bool (*type)(const json&);
};

// ---- what each command reads, through the program's readers ---------------------------------

struct Command {
  const char* name;
  std::vector<Key> keys;
  // Reads the payload as the command does; checks what it took against the payload.
  std::function<vantor::Status(const json&)> read;
};

bool is_loadout_id_by_rule(std::string_view id) {
  if (id.empty() || id.size() > 128 || id == "." || id == "..") return false;
  for (char c : id) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!plain) return false;
  }
  return true;
}

void expect_loadout_id(const std::string& id) {
  expect(vantor::instance::is_valid_loadout_id(id) == is_loadout_id_by_rule(id), "a loadout id is taken by its rule only", id);
}

// A path inside an instance, once taken, is plain components beneath it.
void expect_contained(const std::string& path) {
  auto components = vantor::instance::relative_components(path);
  if (!components.ok()) return;
  expect(!components->empty(), "a taken path names something", path);
  for (const auto& piece : *components) {
    expect(!piece.empty() && piece != "." && piece != ".." && piece.find('/') == std::string::npos &&
               piece.find('\0') == std::string::npos,
           "a taken path is plain components only", path);
  }
  expect(!vantor::instance::is_owned_folder((*components)[0]) || components->size() > 1,
         "a taken path never names one of the instance's own folders", path);
  expect((*components)[0] != vantor::instance::kTempFolder, "a taken path never leads into the temporary folder", path);
}

void expect_artifact(const vantor::instance::ArtifactDto& read, const json& sent) {
  expect(read.kind == sent["kind"] && read.path == sent["path"] && read.url == sent["url"], "an artifact's texts are as sent");
  const json* sha1 = sent.contains("sha1") ? &sent["sha1"] : nullptr;
  expect(read.sha1.has_value() == (sha1 != nullptr && sha1->is_string()) && (!read.sha1 || *read.sha1 == *sha1),
         "an artifact's digest is as sent");
  for (const auto& digest : read.accepted_sha1s) {
    expect(digest.size() == 40 && digest.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos,
           "only digests of 40 hexadecimal digits are accepted", digest);
  }
  expect_contained(read.path);
}

template <class T>
T taken(const vantor::Result<T>& result) {
  if (!result.ok()) property_failed("an argument the table accepts is read", result.error().text);
  return result.value();
}

const std::vector<Command>& commands() {
  using vantor::arg;
  static const std::vector<Command> table = {
      {"instance_fetch",
       {{"loadoutId", is_text}, {"artifact", is_artifact}},
       [](const json& p) -> vantor::Status {
         auto id = VTRY(arg<std::string>(p, "instance_fetch", "loadoutId"));
         auto artifact = VTRY(arg<vantor::instance::ArtifactDto>(p, "instance_fetch", "artifact"));
         expect(id == p["loadoutId"], "the loadout id is as sent");
         expect_loadout_id(id);
         expect_artifact(artifact, p["artifact"]);
         return {};
       }},
      {"instance_remove",
       {{"loadoutId", is_text}, {"path", is_text}},
       [](const json& p) -> vantor::Status {
         auto id = VTRY(arg<std::string>(p, "instance_remove", "loadoutId"));
         auto path = VTRY(arg<std::string>(p, "instance_remove", "path"));
         expect(id == p["loadoutId"] && path == p["path"], "the loadout id and path are as sent");
         expect_loadout_id(id);
         expect_contained(path);
         return {};
       }},
      {"loader_install",
       {{"loadoutId", is_text}, {"javaPath", is_text}, {"spec", is_installer_spec}},
       [](const json& p) -> vantor::Status {
         auto id = VTRY(arg<std::string>(p, "loader_install", "loadoutId"));
         auto java = VTRY(arg<std::string>(p, "loader_install", "javaPath"));
         auto spec = VTRY(arg<vantor::loader_installer::LoaderInstallerSpecDto>(p, "loader_install", "spec"));
         const json& s = p["spec"];
         expect(id == p["loadoutId"] && java == p["javaPath"], "the loadout id and Java are as sent");
         expect(spec.loader == s["loader"] && spec.minecraft_version == s["minecraftVersion"] &&
                    spec.loader_version == s["loaderVersion"] && spec.version_id == s["versionId"] &&
                    spec.profile_path == s["profilePath"],
                "the installer request's texts are as sent");
         expect_artifact(spec.artifact, s["artifact"]);
         return {};
       }},
      {"launch_spawn",
       {{"spec", is_launch_spec}},
       [](const json& p) -> vantor::Status {
         auto spec = VTRY(arg<vantor::launch::LaunchSpecDto>(p, "launch_spawn", "spec"));
         const json& s = p["spec"];
         auto list = [&](const char* key) { return s.contains(key) ? s[key].get<std::vector<std::string>>() : std::vector<std::string>{}; };
         expect(spec.java_path == s["javaPath"] && spec.main_class == s["mainClass"] && spec.game_dir == s["gameDir"] &&
                    spec.jvm_args == list("jvmArgs") && spec.game_args == list("gameArgs"),
                "the launch's texts are as sent");
         return {};
       }},
      {"java_ensure",
       {{"major", is_u32}, {"preferBundled", is_bool}},
       [](const json& p) -> vantor::Status {
         auto major = VTRY(arg<std::uint32_t>(p, "java_ensure", "major"));
         auto bundled = VTRY(arg<bool>(p, "java_ensure", "preferBundled"));
         expect(major == p["major"].get<std::uint64_t>() && bundled == p["preferBundled"].get<bool>(), "the major and choice are as sent");
         return {};
       }},
      {"launch_wait",
       {{"id", is_u64}},
       [](const json& p) -> vantor::Status {
         auto id = VTRY(arg<std::uint64_t>(p, "launch_wait", "id"));
         expect(id == p["id"].get<std::uint64_t>(), "the id is as sent");
         return {};
       }},
  };
  return table;
}

}  // namespace

// The first byte chooses the command; the rest is the payload's text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantor::fuzz::Input input(data, size);
  const Command& command = commands()[input.byte() % commands().size()];
  std::string text = vantor::with_lone_surrogates_replaced(input.rest());
  expect(vantor::fuzz::is_utf8(text), "the payload text handed on is UTF-8");
  auto read = vantor::read_json(text, vantor::DuplicateKeys::refused);
  if (!read.ok()) return 0;
  const json& payload = read.value();

  const Key* refused = nullptr;
  for (const auto& key : command.keys) {
    if (!payload.is_object() || !payload.contains(key.name) || !key.type(payload.at(key.name))) {
      refused = &key;
      break;
    }
  }
  auto outcome = command.read(payload);
  if (refused == nullptr) {
    expect(outcome.ok(), "arguments of the right types are accepted", outcome.ok() ? "" : outcome.error().text);
  } else {
    expect(!outcome.ok(), "an argument of the wrong type is refused", refused->name);
    std::string lead = fmt::format("invalid args `{}` for command `{}`: ", refused->name, command.name);
    const std::string& said = outcome.error().text;
    expect(said.starts_with(lead), "the refusal names the first argument that is wrong", said);
    bool missing = !payload.is_object() || !payload.contains(refused->name);
    expect(!missing || said == lead + fmt::format("command {} missing required key {}", command.name, refused->name),
           "a missing key is refused as missing", said);
  }

  if (payload.is_object() && !payload.contains("unknownKey")) {
    json more = payload;
    more["unknownKey"] = payload;
    auto again = command.read(more);
    expect(again.ok() == outcome.ok() && (again.ok() || again.error().text == outcome.error().text),
           "a key the command does not define changes nothing");
  }
  return 0;
}
