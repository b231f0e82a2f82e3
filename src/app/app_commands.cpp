#include "app/app_commands.hpp"

#include "app/data_files.hpp"

#include "auth/auth_state.hpp"
#include "auth/sign_in.hpp"
#include "lib/app_dirs.hpp"
#include "lib/args.hpp"
#include "lib/contained_dir.hpp"
#include "lib/desktop_open.hpp"
#include "lib/text.hpp"
#include "lib/url.hpp"
#include "sessions/session_commands.hpp"
#include "shell/application.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

namespace vantor {

namespace fs = std::filesystem;

namespace {

Result<Reply> write_data_command(const json& args, std::string_view command, std::string_view key, const DataFile& file) {
  const json& value = *VTRY(arg_value(args, command, key));
  VCHECK(write_data_file(file, value));
  return Reply(nullptr);
}

// The checks of open_external without starting anything: null when the address may be opened,
// else the rejection text.
std::optional<std::string> open_external_refusal(const std::string& url) {
  // The URL parser silently strips these; refuse them so the text checked is the text opened.
  auto blank_or_control = [](unsigned char c) { return c <= 0x20 || c == 0x7F; };
  if (url.empty() || blank_or_control(static_cast<unsigned char>(url.front())) ||
      blank_or_control(static_cast<unsigned char>(url.back())) || url.find_first_of("\t\r\n") != std::string::npos) {
    return "invalid url";
  }
  auto parsed = url::parse(url);
  if (!parsed) return "invalid url";
  if (parsed->scheme == "https") return std::nullopt;
  if (parsed->scheme == "http" && (parsed->host == "localhost" || parsed->host == "127.0.0.1")) return std::nullopt;
  return "refusing to open a non-https, non-loopback url";
}

Result<Reply> data_dir_command(const json&, CommandContext&) {
  auto dir = VTRY(app_data_dir());
  return Reply(path_display(dir));
}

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

Result<Reply> settings_read_command(const json&, CommandContext&) { return read_data_file(kSettingsFile); }

Result<Reply> library_read_command(const json&, CommandContext&) { return read_data_file(kLibraryFile); }

Result<Reply> settings_write_command(const json& args, CommandContext&) {
  return write_data_command(args, "settings_write", "settings", kSettingsFile);
}

Result<Reply> library_write_command(const json& args, CommandContext&) {
  return write_data_command(args, "library_write", "library", kLibraryFile);
}

Result<Reply> reveal_data_dir_command(const json&, CommandContext&) {
  auto dir = VTRY(app_data_dir());
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return error("create data dir: {}", os_error_text(ec));
  VCHECK(open_in_file_manager(dir.string()));
  return Reply(nullptr);
}

// The names still in the data directory after a removal stopped, sorted, the first few only.
std::string names_left_in(const fs::path& dir) {
  constexpr std::size_t kShown = 8;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() != shell::kWebsiteDataFolder) names.push_back(path_display(it->path().filename()));
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) out += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > kShown) out += fmt::format(" and {} more", names.size() - kShown);
  return out;
}

// Removes one entry of `dir`, however deep its folders; a link is removed itself.
Result<void, ResolveFailure> remove_data_entry(const ContainedDir& dir, const std::string& name) {
  auto removed = dir.remove_tree({name});
  if (!removed && !removed.error().escapes && removed.error().errnum == ENOTDIR) return dir.remove({name});
  return removed;
}

// The whole data directory, however deep its folders, but for WebKit's folder while WebKit runs:
// its processes hold those files open, so they empty it themselves (clear_stored_website_data). A
// link in the directory's place is removed itself. A removal that stops part-way says what is
// still there, since the sign-in is already forgotten.
Status remove_data_dir(const fs::path& dir) {
  auto parent = ContainedDir::open(dir.parent_path());
  if (!parent) {
    std::error_code ec;
    if (!fs::exists(dir.parent_path(), ec) && !ec) return {};  // nothing to remove
    return error("remove data: {}", parent.error().text);
  }
  Result<void, ResolveFailure> removed;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(dir / shell::kWebsiteDataFolder, ec))) {
    auto contained = ContainedDir::open(dir);
    if (!contained) return error("remove data: {}", contained.error().text);
    std::vector<std::string> names;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (name != shell::kWebsiteDataFolder) names.push_back(std::move(name));
    }
    if (ec) return error("remove data: {}", os_error_text(ec));
    for (const auto& name : names) {
      removed = remove_data_entry(*contained, name);
      if (!removed) break;
    }
  } else {
    removed = parent->remove_tree({dir.filename().string()});
  }
  if (removed) return {};
  const auto& failure = removed.error();
  std::string cause = os_error_text(failure.escapes ? EXDEV : failure.errnum);
  std::string left = names_left_in(dir);
  if (left.empty()) return error("remove data: {}", cause);
  return error("remove data: {}; still in {}: {} (the sign-in and server sessions are already forgotten)", cause,
               path_display(dir), left);
}

Result<Reply> remove_all_data_command(const json&, CommandContext& ctx) {
  // The refresh token and the sign-in in progress; a poll or refresh under way writes nothing back.
  auth::forget_sign_in(ctx.states.get<auth::AuthState>());
  sessions::delete_sessions();
  auto dir = VTRY(app_data_dir());
  shell::clear_stored_website_data();
  VCHECK(remove_data_dir(dir));
  return Reply(nullptr);
}

Result<Reply> open_external_command(const json& args, CommandContext&) {
  auto url = VTRY(arg<std::string>(args, "open_external", "url"));
  if (auto refusal = open_external_refusal(url)) return error_text(*refusal);
  auto started = spawn_xdg_open(url);
  if (!started) return error("open url: {}", started.error().text);
  return Reply(nullptr);
}

using K = CommandKind;

constexpr auto kCommands = std::to_array<CommandEntry>({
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
});

}  // namespace

std::span<const CommandEntry> app_commands() { return kCommands; }

}  // namespace vantor
