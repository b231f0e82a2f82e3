#include "instance/game_options.hpp"

#include "instance/copy_if_newer.hpp"
#include "instance/instance_dir.hpp"
#include "lib/app_dirs.hpp"
#include "lib/file_io.hpp"
#include "lib/handles.hpp"
#include "lib/text.hpp"

#include <dirent.h>

#include <memory>
#include <vector>

namespace vantor::instance {

namespace fs = std::filesystem;

namespace {

// As much as a data file may hold.
constexpr std::size_t kMaxSettingsBytes = 32 * 1024 * 1024;

}  // namespace

bool game_options_sync_enabled() {
  auto path = settings_path();
  if (!path) return true;
  // Read like the page's own reads: never waited on, never without bound.
  auto bytes = read_regular_file_if_exists(*path, kMaxSettingsBytes);
  if (!bytes || !bytes.value()) return true;
  auto parsed = parse_json(*bytes.value());
  if (!parsed.ok() || !parsed->is_object()) return true;
  const json& settings = parsed.value();
  auto it = settings.find("syncGameOptions");
  return !(it != settings.end() && it->is_boolean() && !it->get<bool>());
}

Status sync_game_options(std::string_view loadout_id) {
  if (!game_options_sync_enabled()) return {};
  auto data = VTRY(app_data_dir());
  auto instance = VTRY(open_loadout_instance_dir(loadout_id));
  auto shared = ContainedDir::open(data);
  if (!shared) return error("create {}: {}", path_display(data), shared.error().text);

  // Each candidate is a file of its directory: the shared copy, then every instance's options. An
  // instance is opened as its own root, so a link in it that leads outside is never read.
  struct Candidate {
    ContainedDir dir;
    std::string name;
  };
  std::vector<Candidate> candidates;
  candidates.push_back({VTRY(shared->duplicate()), "game-options.txt"});
  fs::path instances = data / "instances";
  if (DirPtr listing(::opendir(instances.c_str())); listing) {
    while (dirent* entry = ::readdir(listing.get())) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (auto dir = ContainedDir::open(instances / entry->d_name); dir) candidates.push_back({std::move(*dir), "options.txt"});
    }
  }

  // The newest wins; on equal times the later candidate does.
  const Candidate* pick = nullptr;
  FileTime newest;
  for (const auto& candidate : candidates) {
    auto time = modified_time(candidate.dir, {candidate.name});
    if (!time) continue;
    if (pick == nullptr || !(*time < newest)) {
      pick = &candidate;
      newest = *time;
    }
  }
  if (pick == nullptr) return {};
  VCHECK(copy_if_newer(pick->dir, pick->name, instance, "options.txt"));
  VCHECK(copy_if_newer(pick->dir, pick->name, *shared, "game-options.txt"));
  return {};
}

}  // namespace vantor::instance
