#include "lib/dispatcher.hpp"

#include "auth/auth_commands.hpp"
#include "launch/launch_commands.hpp"
#include "instance/game_options.hpp"
#include "instance/instance_commands.hpp"
#include "instance/instance_fetch.hpp"
#include "instance/servers_dat.hpp"
#include "java/java_ensure.hpp"
#include "lib/app_dirs.hpp"
#include "lib/data_commands.hpp"
#include "lib/remove_all_data.hpp"
#include "lib/session_commands.hpp"
#include "lib/task_runtime.hpp"
#include "loader_installer/loader_install.hpp"
#include "shell/main_thread.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vantor {

namespace {

Result<Reply> launcher_platform_command(const json&, CommandContext&) { return Reply("linux"); }

Result<Reply> launcher_target_command(const json&, CommandContext&) {
  Reply target = Reply::object();
  target["os"] = "linux";
  target["arch"] = "x64";
  return target;
}

Result<Reply> updater_supported_command(const json&, CommandContext&) {
  // Only presence counts: an AppImage start always sets it, possibly to the empty text.
  return Reply(std::getenv("APPIMAGE") != nullptr);
}

Result<Reply> data_dir_command(const json&, CommandContext&) {
  auto dir = VTRY(app_data_dir());
  return Reply(path_display(dir));
}

using K = CommandKind;

// Fixed: names and kinds.
constexpr std::array<CommandEntry, 34> kCommands{{
    // subsystem 1: shell and command surface
    {"data_dir", K::main, &data_dir_command},
    {"launcher_platform", K::main, &launcher_platform_command},
    {"launcher_target", K::main, &launcher_target_command},
    {"updater_supported", K::main, &updater_supported_command},
    {"settings_read", K::main, &settings_read_command},
    {"settings_write", K::main, &settings_write_command},
    {"library_read", K::main, &library_read_command},
    {"library_write", K::main, &library_write_command},
    {"reveal_data_dir", K::main, &reveal_data_dir_command},
    {"remove_all_data", K::main, &remove_all_data_command},
    {"open_external", K::main, &open_external_command},
    // subsystem 2: Microsoft sign-in
    {"auth_acquire_access_token", K::task, &auth::auth_acquire_access_token_command},
    {"auth_device_start", K::task, &auth::auth_device_start_command},
    {"auth_device_poll", K::task, &auth::auth_device_poll_command},
    {"auth_has_token", K::main, &auth::auth_has_token_command},
    {"auth_sign_out", K::main, &auth::auth_sign_out_command},
    // subsystem 3: server sessions
    {"vantor_session_get", K::main, &vantor_session_get_command},
    {"vantor_session_set", K::main, &vantor_session_set_command},
    {"vantor_session_clear", K::main, &vantor_session_clear_command},
    // subsystem 4: game content
    {"instance_dir", K::main, &instance::instance_dir_command},
    {"instance_list", K::main, &instance::instance_list_command},
    {"instance_remove", K::main, &instance::instance_remove_command},
    {"instance_delete", K::main, &instance::instance_delete_command},
    {"instance_clear_cache", K::main, &instance::instance_clear_cache_command},
    {"reveal_instance_dir", K::main, &instance::reveal_instance_dir_command},
    {"game_options_sync", K::main, &instance::game_options_sync_command},
    {"server_list_seed", K::main, &instance::server_list_seed_command},
    {"instance_fetch", K::task, &instance::instance_fetch_command},
    {"java_ensure", K::task, &java::java_ensure_command},
    {"loader_install", K::task, &loader_installer::loader_install_command},
    // subsystem 5: game process
    {"launch_spawn", K::main, &launch::launch_spawn_command},
    {"launch_wait", K::task, &launch::launch_wait_command},
    {"launch_kill", K::main, &launch::launch_kill_command},
    {"launch_log_tail", K::main, &launch::launch_log_tail_command},
}};

const CommandEntry* find_command(std::string_view name) {
  // Names are 8 to 25 characters long; anything else cannot be one of them.
  if (name.size() < 8 || name.size() > 25) return nullptr;
  auto it = std::find_if(kCommands.begin(), kCommands.end(),
                         [&](const CommandEntry& entry) { return entry.name.size() == name.size() && entry.name == name; });
  return it == kCommands.end() ? nullptr : &*it;
}

}  // namespace

void answer(Responder& responder, Result<Reply> result) {
  if (result.ok()) {
    responder.resolve(std::move(result).value());
  } else {
    responder.reject(std::move(result).error().text);
  }
}

std::span<const CommandEntry> command_table() { return kCommands; }

bool dispatch_command(InvokeMessage message, CommandContext& ctx) {
  auto entry = find_command(message.name);
  if (!entry) return false;
  if (entry->kind == CommandKind::main) {
    answer(*message.responder, entry->handler(message.payload, ctx));
    return true;
  }
  TaskRuntime::instance().spawn([handler = entry->handler, message = std::move(message), &ctx]() mutable {
    auto result = handler(message.payload, ctx);
    shell::post_to_main([responder = std::move(message.responder), result = std::move(result)]() mutable {
      answer(*responder, std::move(result));
    });
  });
  return true;
}

Result<Reply> run_command(std::string_view name, const json& payload, CommandContext& ctx) {
  auto entry = find_command(name);
  if (!entry) return error("Command {} not found", name);
  return entry->handler(payload, ctx);
}

}  // namespace vantor
