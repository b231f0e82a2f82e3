#pragma once
// The instance directory of a loadout: <app data dir>/instances/<loadout id>.

#include "lib/contained_dir.hpp"
#include "lib/result.hpp"

#include <filesystem>
#include <string_view>

namespace vantor::instance {

// 1 to 128 ASCII letters, digits, "-", "." and "_"; neither "." nor "..". Case-sensitive, untrimmed.
bool is_valid_loadout_id(std::string_view id);

// Checks the id ("invalid loadout id: {}" with the id quoted) before the app data directory is
// resolved ("no app data dir: {}"); touches nothing on disk.
Result<std::filesystem::path> loadout_instance_dir(std::string_view id);

// loadout_instance_dir, then the directory is created with its parents ("create {}: {}"). The first
// time in a run of the program, the instance's temporary folder is swept.
Result<std::filesystem::path> ensure_loadout_instance_dir(std::string_view id);

// Removes `name` directly inside `dir`, whatever it is: a folder with everything in it, a file, or a
// link (never what it points at). Nothing there is fine.
Result<void, ResolveFailure> remove_entry(const ContainedDir& dir, const std::string& name);

// Removes the instance's temporary folder with everything in it; true when it is gone.
bool sweep_temp_folder(const ContainedDir& instance);

// ensure_loadout_instance_dir, then the directory opened once (a link the player put in its place
// is followed here): every path inside it that a command names is resolved beneath this handle.
// "create {}: {}" when it cannot be opened.
Result<ContainedDir> open_loadout_instance_dir(std::string_view id);

// A path the page names inside an instance (safe_join's components) as the error the commands
// give when one of its links leads outside: "unsafe path: {}", or the OS text of another failure.
CommandError beneath_failure(const ResolveFailure& failure, std::string_view relative);

}  // namespace vantor::instance
