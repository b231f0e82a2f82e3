#include "loader_installer/own_profile_installer.hpp"

#include "instance/copy_if_newer.hpp"
#include "instance/safe_join.hpp"
#include "lib/archive_reader.hpp"
#include "lib/atomic_file.hpp"
#include "lib/file_io.hpp"
#include "lib/text.hpp"
#include "loader_installer/installer_coordinates.hpp"
#include "loader_installer/loader_profile.hpp"

#include <archive_entry.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace vantor::loader_installer {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInstallProfile = "install_profile.json";
// An install profile is a few kilobytes; a jar is read whole only for its entries' sake.
constexpr std::uint64_t kProfileLimit = 4u << 20;
constexpr ArchiveLimits kJarLimits{.bytes = std::uint64_t{1} << 30, .entries = 200000};

// Walks the jar's entries from its start; `visit` answers whether to go on. Entry data is read by
// the visitor through the reader.
template <typename Visit>
Status walk_jar(int jar_fd, const fs::path& shown, Visit&& visit) {
  auto failure = [&](const std::string& cause) { return error("read installer {}: {}", path_display(shown), cause); };
  if (::lseek(jar_fd, 0, SEEK_SET) < 0) return failure(os_error_text(errno));
  ArchiveReader reader(archive_read_new());
  archive_read_support_format_zip_seekable(reader.get());
  if (archive_read_open_fd(reader.get(), jar_fd, 65536) != ARCHIVE_OK) return failure(archive_text(reader.get()));
  for (;;) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) return {};
    if (rc < ARCHIVE_WARN) return failure(archive_text(reader.get()));
    const char* raw = archive_entry_pathname(entry);
    std::string name = raw != nullptr ? raw : "";
    auto go_on = VTRY(visit(reader.get(), entry, name));
    if (!go_on) return {};
  }
}

// Feeds the current entry's data to `chunk(bytes, offset)`.
template <typename Chunk>
Status read_entry(archive* reader, const fs::path& shown, const std::string& name, ExpansionBudget& budget, Chunk&& chunk) {
  auto failure = [&](const std::string& cause) {
    return error("read installer {}: {}: {}", path_display(shown), name, cause);
  };
  if (!zip_entry_stored_or_deflated(reader)) return failure("Compression method not supported");
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int rc = archive_read_data_block(reader, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) return {};
    if (rc != ARCHIVE_OK) return failure(archive_text(reader));
    if (auto reached = budget.reach(static_cast<std::uint64_t>(offset) + size); !reached) return failure(reached.error().text);
    VCHECK(chunk(std::string_view(static_cast<const char*>(block), size), static_cast<off_t>(offset)));
  }
}

const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text_member(const json& object, const char* key) {
  const json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A name the jar may hold directly at its top: one plain component.
bool is_plain_entry_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The library coordinates the universal jar may be installed as: Forge's own artifact at the
// published version, or (Minecraft 1.6) the old minecraftforge artifact at the bare build.
bool is_forge_jar_coordinate(std::string_view coordinate, const OwnProfileRequest& request) {
  return coordinate == fmt::format("net.minecraftforge:forge:{}", request.maven_version) ||
         coordinate == fmt::format("net.minecraftforge:minecraftforge:{}", request.core_version);
}

struct Placement {
  std::vector<std::string> components;  // beneath the instance
  bool written = false;
};

// A file written in full but not yet in place. Until it is moved there it lies under a hidden
// temporary name in the deepest directory of its place that already exists, so that a refusal
// further on leaves the instance as it was: no file, no directory, nothing replaced.
struct StagedFile {
  std::vector<std::string> components;
  UniqueFd dir;
  AtomicFile file;
};

Result<StagedFile> stage_file(const ContainedDir& instance, const std::vector<std::string>& components,
                              std::string_view shown_path) {
  fs::path target = instance.path_of(components);
  auto deepest = instance.deepest_directory({components.begin(), components.end() - 1});
  if (!deepest) {
    if (deepest.error().escapes) return unsafe_path(shown_path);
    return error("create {}: {}", path_display(target.parent_path()), os_error_text(deepest.error().errnum));
  }
  auto file = AtomicFile::create_at(deepest->dir.get(), components.back(), 0666);
  if (!file) return error("write {}: {}", path_display(target), file.error().text);
  return StagedFile{components, std::move(deepest->dir), std::move(file).value()};
}

Status stage_entry(archive* reader, const fs::path& shown, const std::string& name, const ContainedDir& instance,
                   Placement& placement, ExpansionBudget& budget, std::vector<StagedFile>& staged) {
  fs::path target = instance.path_of(placement.components);
  auto file = VTRY(stage_file(instance, placement.components, join_components(placement.components)));
  VCHECK(read_entry(reader, shown, name, budget, [&](std::string_view bytes, off_t offset) -> Status {
    if (auto written = file.file.write_at(bytes, offset); !written) {
      return error("write {}: {}", path_display(target), written.error().text);
    }
    return {};
  }));
  budget.close_entry();
  staged.push_back(std::move(file));
  placement.written = true;
  return {};
}

// Moves a staged file into its place, making the directories on its way.
Status put_in_place(const ContainedDir& instance, StagedFile& staged) {
  fs::path target = instance.path_of(staged.components);
  auto dir = instance.directory({staged.components.begin(), staged.components.end() - 1}, true);
  if (!dir) {
    if (dir.error().escapes) return unsafe_path(join_components(staged.components));
    return error("create {}: {}", path_display(target.parent_path()), os_error_text(dir.error().errnum));
  }
  if (auto committed = staged.file.commit_anywhere(dir->get(), staged.components.back()); !committed) {
    return error("write {}: {}", path_display(target), committed.error().text);
  }
  return {};
}

Result<std::optional<json>> installed_profile(const ContainedDir& instance, const std::vector<std::string>& profile,
                                              const std::string& profile_path, const json& version_info,
                                              const std::vector<std::string>& library) {
  auto found = instance.stat(profile);
  if (!found) {
    if (found.error().escapes) return unsafe_path(profile_path);
    return std::optional<json>{};
  }
  if (!found.value() || !S_ISREG(found.value()->st_mode)) return std::optional<json>{};
  auto written = VTRY(read_loader_profile(instance, profile_path));
  if (written != version_info) return std::optional<json>{};
  if (!instance::is_existing_file(instance, library)) return std::optional<json>{};
  return std::optional<json>{std::move(written)};
}

}  // namespace

Result<std::optional<json>> read_install_profile(int jar_fd, const fs::path& shown) {
  std::optional<std::string> text;
  ExpansionBudget budget(ArchiveLimits{.bytes = kProfileLimit, .entries = kJarLimits.entries});
  VCHECK(walk_jar(jar_fd, shown, [&](archive* reader, archive_entry*, const std::string& name) -> Result<bool> {
    VCHECK(budget.entry());
    if (name != kInstallProfile) return true;
    std::string bytes;
    VCHECK(read_entry(reader, shown, name, budget, [&](std::string_view chunk, off_t offset) -> Status {
      if (static_cast<std::size_t>(offset) > bytes.size()) bytes.resize(static_cast<std::size_t>(offset));
      bytes.replace(static_cast<std::size_t>(offset), std::min(chunk.size(), bytes.size() - static_cast<std::size_t>(offset)), chunk);
      return {};
    }));
    text = std::move(bytes);
    return false;
  }));
  if (!text) return std::optional<json>{};
  if (!g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) {
    return error_text("parse installer profile: stream did not contain valid UTF-8");
  }
  auto parsed = parse_json(*text);
  if (!parsed.ok()) return error("parse installer profile: {}", parsed.error().text);
  return std::optional<json>{std::move(parsed).value()};
}

bool is_own_profile_kind(const std::optional<json>& install_profile) {
  if (!install_profile || !install_profile->is_object()) return false;
  const json* install = member(*install_profile, "install");
  const json* version_info = member(*install_profile, "versionInfo");
  return install != nullptr && install->is_object() && version_info != nullptr && version_info->is_object() &&
         member(*install_profile, "processors") == nullptr;
}

Result<json> install_own_profile(const ContainedDir& instance, int jar_fd, const fs::path& shown,
                                 const json& install_profile, const OwnProfileRequest& request) {
  const json& install = *member(install_profile, "install");
  const json& version_info = *member(install_profile, "versionInfo");
  auto target = text_member(install, "target");
  if (!target || !is_plain_version(*target)) {
    return error("the installer names no usable version id: {}", target ? *target : std::string("(none)"));
  }
  auto path = text_member(install, "path");
  if (!path || !is_forge_jar_coordinate(*path, request)) {
    return error("the installer would install its jar as {}, which is not Forge {} for Minecraft {}",
                 path ? *path : std::string("(nothing)"), request.core_version, request.minecraft_version);
  }
  auto file_path = text_member(install, "filePath");
  if (!file_path || !is_plain_entry_name(*file_path)) {
    return error("the installer names no usable jar to install: {}", file_path ? *file_path : std::string("(none)"));
  }
  auto id = text_member(version_info, "id");
  if (id != target) {
    return error("the installer's profile is {}, but it installs {}", id ? *id : std::string("unnamed"), *target);
  }
  if (!text_member(version_info, "mainClass")) return error_text("the installer's profile names no main class");
  if (const json* inherits = member(version_info, "inheritsFrom");
      inherits != nullptr && inherits->is_string() && inherits->get<std::string>() != request.minecraft_version) {
    return error("the installer's profile is for Minecraft {}, not {}", inherits->get<std::string>(), request.minecraft_version);
  }

  std::string profile_path = fmt::format("versions/{0}/{0}.json", *target);
  auto profile = VTRY(instance::relative_components(profile_path));
  std::string library_path = "libraries/" + maven_path(*path);
  auto library = VTRY(instance::relative_components(library_path));

  auto installed = VTRY(installed_profile(instance, profile, profile_path, version_info, library));
  if (installed) return std::move(*installed);

  // The jar's entries to place: the universal jar, and any library the installer brings along.
  std::map<std::string, Placement> wanted;
  wanted[*file_path] = Placement{library};
  if (const json* libraries = member(version_info, "libraries"); libraries != nullptr && libraries->is_array()) {
    for (const auto& entry : *libraries) {
      auto name = text_member(entry, "name");
      if (!name || *name == *path) continue;
      std::string relative = maven_path(*name);
      auto components = VTRY(instance::relative_components("libraries/" + relative));
      wanted.emplace("maven/" + relative, Placement{std::move(components)});
    }
  }
  // Everything is written aside first and put in place only once the whole jar has passed.
  std::vector<StagedFile> staged;
  ExpansionBudget budget(kJarLimits);
  VCHECK(walk_jar(jar_fd, shown, [&](archive* reader, archive_entry* entry, const std::string& name) -> Result<bool> {
    VCHECK(budget.entry());
    auto found = wanted.find(name);
    if (found == wanted.end() || found->second.written) return true;
    if (archive_entry_filetype(entry) != AE_IFREG) {
      return error("the installer holds {} as something other than a plain file", name);
    }
    VCHECK(stage_entry(reader, shown, name, instance, found->second, budget, staged));
    return true;
  }));
  if (!wanted.at(*file_path).written) return error("the installer does not hold the jar it names: {}", *file_path);

  auto profile_file = VTRY(stage_file(instance, profile, profile_path));
  if (auto written = profile_file.file.write(dump_pretty(version_info)); !written) {
    return error("write {}: {}", path_display(instance.path_of(profile)), written.error().text);
  }
  // The profile last: with it in place the installation counts as done.
  staged.push_back(std::move(profile_file));
  for (auto& file : staged) VCHECK(put_in_place(instance, file));

  auto written = VTRY(read_loader_profile(instance, profile_path));
  auto written_id = text_member(written, "id");
  if (written_id != target) return error_text("generated loader profile did not match the requested loader");
  return written;
}

}  // namespace vantor::loader_installer
