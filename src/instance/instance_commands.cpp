#include "instance/instance_commands.hpp"

#include "instance/artifact.hpp"
#include "instance/copy_if_newer.hpp"
#include "instance/game_options.hpp"
#include "instance/instance_dir.hpp"
#include "instance/instance_fetch.hpp"
#include "instance/instance_files.hpp"
#include "instance/safe_join.hpp"
#include "instance/servers_dat.hpp"
#include "lib/app_dirs.hpp"
#include "lib/args.hpp"
#include "lib/atomic_file.hpp"
#include "lib/desktop_open.hpp"
#include "lib/handles.hpp"
#include "lib/text.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <system_error>

namespace vantor::instance {

namespace fs = std::filesystem;

namespace {

Result<std::string> loadout_arg(const json& args, std::string_view command) {
  return arg<std::string>(args, command, "loadoutId");
}

Result<Reply> instance_dir_command(const json& args, CommandContext&) {
  auto id = VTRY(loadout_arg(args, "instance_dir"));
  auto dir = VTRY(ensure_loadout_instance_dir(id));
  return Reply(path_display(dir));
}

Result<Reply> instance_list_command(const json& args, CommandContext&) {
  auto id = VTRY(loadout_arg(args, "instance_list"));
  auto dir = VTRY(ensure_loadout_instance_dir(id));
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 && errno == ENOENT) return Reply::array();
  auto entries = VTRY(walk_instance_files(dir));
  return instance_list_response(entries);
}

// A listed name that is not valid UTF-8 comes back as its bytes, in base64 ("rawPath"); `path`
// then only names it in texts. Absent or null: `path` is the name.
Result<std::optional<std::string>> raw_path_arg(const json& args) {
  if (!args.is_object() || !args.contains("rawPath") || args["rawPath"].is_null()) return std::optional<std::string>{};
  auto text = VTRY(arg<std::string>(args, "instance_remove", "rawPath"));
  auto bytes = base64_decode(text);
  if (!bytes) return error("invalid args `rawPath` for command `instance_remove`: not base64: {}", text);
  return std::optional<std::string>{std::move(*bytes)};
}

// The rules of safe_join; the text of a refusal shows the name as the page can show it.
Result<std::vector<std::string>> remove_components(const std::string& relative) {
  auto components = relative_components(relative);
  if (!components) return error_text(to_valid_utf8(components.error().text));
  return components;
}

Result<Reply> instance_remove_command(const json& args, CommandContext&) {
  auto id = VTRY(loadout_arg(args, "instance_remove"));
  auto path = VTRY(arg<std::string>(args, "instance_remove", "path"));
  auto raw = VTRY(raw_path_arg(args));
  auto instance = VTRY(open_loadout_instance_dir(id));
  auto components = VTRY(remove_components(raw ? *raw : path));
  // The name itself goes: a link there is removed, never what it points at.
  auto removed = instance.remove(components);
  if (!removed) {
    if (removed.error().escapes) return unsafe_path(to_valid_utf8(raw ? *raw : path));
    return error("remove {}: {}", path_display(instance.path_of(components)), os_error_text(removed.error().errnum));
  }
  return Reply(nullptr);
}

Result<Reply> instance_delete_command(const json& args, CommandContext&) {
  auto id = VTRY(loadout_arg(args, "instance_delete"));
  auto dir = VTRY(loadout_instance_dir(id));
  // The player's options outlive the instance; nothing of this step may stop the removal.
  if (auto data = app_data_dir(); data.ok()) {
    auto instance = ContainedDir::open(dir);
    auto shared = ContainedDir::open(*data);
    if (instance && shared) (void)copy_if_newer(*instance, "options.txt", *shared, "game-options.txt");
  }
  // An instance the player replaced by a link loses the link, never what it points at.
  auto instances = ContainedDir::open(dir.parent_path());
  if (!instances) return Reply(nullptr);  // no instances directory: nothing to remove
  auto removed = instances->remove_tree({dir.filename().string()});
  if (!removed) {
    const auto& failure = removed.error();
    return error("remove instance {}: {}", path_display(dir), os_error_text(failure.escapes ? EXDEV : failure.errnum));
  }
  return Reply(nullptr);
}

// Files directly in the instance that an interrupted write of an earlier version left beside
// their target (".client.jar.<random>.part"). Best effort.
void remove_leftover_temp_files(const ContainedDir& instance) {
  UniqueFd fd(::openat(instance.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return;
  DirPtr listing(::fdopendir(fd.get()));
  if (!listing) return;
  fd.release();
  int dir_fd = ::dirfd(listing.get());
  while (dirent* entry = ::readdir(listing.get())) {
    struct stat st {};
    if (is_temp_sibling_name(entry->d_name) && ::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
      (void)::unlinkat(dir_fd, entry->d_name, 0);
    }
  }
}

Result<Reply> instance_clear_cache_command(const json& args, CommandContext&) {
  auto id = VTRY(loadout_arg(args, "instance_clear_cache"));
  auto dir = VTRY(loadout_instance_dir(id));
  auto instance = ContainedDir::open(dir);
  if (!instance) return Reply(nullptr);  // nothing to clear
  // Downloaded game files only, in this order; saves, options, the server list and logs stay. A
  // link in the place of one of them is removed itself, and so is a file: the folder is made
  // again by the next download.
  for (const char* name : {"mods", "libraries", "assets", "natives", "versions", "installers"}) {
    auto removed = remove_entry(*instance, name);
    if (!removed) return error("clear {}: {}", path_display(dir / name), os_error_text(removed.error().errnum));
  }
  auto removed = instance->remove({"client.jar"});
  if (!removed) return error("clear client.jar: {}", os_error_text(removed.error().errnum));
  // The game's own folders are kept, but a plain file in the place of one is nobody's data and
  // would stop the game from making it.
  for (const char* name : {"config", "saves"}) {
    struct stat st {};
    if (::fstatat(instance->fd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) (void)instance->remove({name});
  }
  (void)sweep_temp_folder(*instance);
  remove_leftover_temp_files(*instance);
  return Reply(nullptr);
}

Result<Reply> reveal_instance_dir_command(const json& args, CommandContext&) {
  auto id = VTRY(loadout_arg(args, "reveal_instance_dir"));
  auto dir = VTRY(ensure_loadout_instance_dir(id));
  VCHECK(open_in_file_manager(dir.string()));
  return Reply(nullptr);
}

Result<Reply> game_options_sync_command(const json& args, CommandContext&) {
  auto id = VTRY(loadout_arg(args, "game_options_sync"));
  VCHECK(sync_game_options(id));
  return Reply(nullptr);
}

Result<Reply> server_list_seed_command(const json& args, CommandContext&) {
  auto id = VTRY(loadout_arg(args, "server_list_seed"));
  auto name = VTRY(arg<std::string>(args, "server_list_seed", "name"));
  auto address = VTRY(arg<std::string>(args, "server_list_seed", "address"));
  VCHECK(seed_server_list(id, name, address));
  return Reply(nullptr);
}

Result<Reply> instance_fetch_command(const json& args, CommandContext&) {
  auto loadout_id = VTRY(loadout_arg(args, "instance_fetch"));
  auto artifact = VTRY(arg<ArtifactDto>(args, "instance_fetch", "artifact"));
  auto size = VTRY(fetch_artifact(loadout_id, artifact));
  // The received size, so that progress can count files whose size nobody declared.
  return to_reply(json{{"sizeBytes", size}});
}

using K = CommandKind;
// A listing runs off the main loop; the removals wait for a listing of the same instance in flight
// (it would list what they remove), and calls on one instance keep their order.
constexpr auto kInOrder = CommandOrder::per_loadout;

constexpr auto kCommands = std::to_array<CommandEntry>({
    {"instance_dir", K::main, &instance_dir_command},
    {"instance_list", K::task, &instance_list_command, kInOrder},
    {"instance_remove", K::main, &instance_remove_command, kInOrder},
    {"instance_delete", K::main, &instance_delete_command, kInOrder},
    {"instance_clear_cache", K::main, &instance_clear_cache_command, kInOrder},
    {"reveal_instance_dir", K::main, &reveal_instance_dir_command},
    {"game_options_sync", K::main, &game_options_sync_command},
    {"server_list_seed", K::main, &server_list_seed_command},
    {"instance_fetch", K::task, &instance_fetch_command},
});

}  // namespace

std::span<const CommandEntry> instance_commands() { return kCommands; }

}  // namespace vantor::instance
