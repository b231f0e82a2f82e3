#include "instance/instance_dir.hpp"

#include "instance/quoted_text.hpp"
#include "instance/safe_join.hpp"
#include "lib/app_dirs.hpp"
#include "lib/file_io.hpp"
#include "lib/text.hpp"

#include <cerrno>
#include <mutex>
#include <set>
#include <system_error>

namespace vantor::instance {

namespace fs = std::filesystem;

bool is_valid_loadout_id(std::string_view id) { return is_instance_name(id); }

Result<fs::path> loadout_instance_dir(std::string_view id) {
  if (!is_valid_loadout_id(id)) return error("invalid loadout id: {}", quoted_text(id));
  return VTRY(instances_dir()) / std::string(id);
}

namespace {

// Once per instance and run of the program, before anything of this run can have a download
// pending there: what is in the temporary folder then was left by an earlier run that ended
// mid-download. Sweeping is best effort; a folder that cannot be cleared now is tried again on the
// next use.
void sweep_on_first_use(const fs::path& dir) {
  static std::mutex guard;
  static auto* swept = new std::set<fs::path>();  // never destroyed: tasks may run at exit
  std::lock_guard lock(guard);
  if (swept->contains(dir)) return;
  auto instance = ContainedDir::open(dir);
  if (!instance) return;
  if (sweep_temp_folder(*instance)) swept->insert(dir);
}

}  // namespace

Result<void, ResolveFailure> remove_entry(const ContainedDir& dir, const std::string& name) {
  auto removed = dir.remove_tree({name});
  if (!removed && !removed.error().escapes && removed.error().errnum == ENOTDIR) return dir.remove({name});
  return removed;
}

bool sweep_temp_folder(const ContainedDir& instance) { return remove_entry(instance, std::string(kTempFolder)).ok(); }

Result<fs::path> ensure_loadout_instance_dir(std::string_view id) {
  auto dir = VTRY(loadout_instance_dir(id));
  VCHECK(create_dir_all(dir));
  sweep_on_first_use(dir);
  return dir;
}

Result<ContainedDir> open_loadout_instance_dir(std::string_view id) {
  auto dir = VTRY(ensure_loadout_instance_dir(id));
  auto opened = ContainedDir::open(dir);
  if (!opened) return error("create {}: {}", path_display(dir), opened.error().text);
  return opened;
}

CommandError beneath_failure(const ResolveFailure& failure, std::string_view relative) {
  if (failure.escapes) return unsafe_path(relative);
  return error_text(os_error_text(failure.errnum));
}

}  // namespace vantor::instance
