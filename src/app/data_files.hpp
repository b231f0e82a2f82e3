#pragma once
// The page's two files in the data directory, settings.json and library.json. The native side
// stores the value the page hands it and gives it back; it never overwrites what the player had
// without a trace: a file that cannot be read (a directory in its place, bytes that are not JSON, a
// value of the wrong kind, a FIFO, a device or anything else that is not a regular file, a file over
// the 32 MiB bound of a data file) is moved aside to "<name>.unreadable-<UTC time>" when it is read, and the
// read's rejection names the kept file, so the page can tell the player where their data went
// before its first write replaces the file.

#include "lib/app_dirs.hpp"
#include "lib/command.hpp"

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantor {

struct DataFile {
  Result<std::filesystem::path> (*path)();
  std::string_view label;  // "settings" or "library", in the error texts
  // What the page keeps there: an object or an array. The text null reads as no value.
  bool holds_array;
};

inline constexpr DataFile kSettingsFile{&settings_path, "settings", false};
inline constexpr DataFile kLibraryFile{&library_path, "library", true};

// The stored value; null when there is no file. "no app data dir: {}", "read {label}: {}" and
// "parse {label}: {}" ("read {label}: not a regular file", "read {label}: larger than the 32 MiB
// limit"), the last two followed by "; kept the file as {name}" (or "; it could not be
// set aside: {}").
Result<Reply> read_data_file(const DataFile& file);

// The most a data file may hold, written out. What the page keeps there is far smaller; a value
// over it is refused before anything is written, and the file stays as it was.
inline constexpr std::size_t kMaxDataFileBytes = 32 * 1024 * 1024;

// Writes the value pretty-printed, beside the file and renamed over it. A file that a read found
// unreadable and could not set aside is set aside first (a failure there is the write's failure).
// "no app data dir: {}", "create data dir: {}", "encode {label}: {}" (a value over the limit:
// "encode {label}: larger than the 32 MiB limit of a data file"), "write {label}: {}".
Status write_data_file(const DataFile& file, const json& value);

// "<name>.unreadable-<YYYYMMDD>T<HHMMSS>Z" for the given time.
std::string unreadable_name(std::string_view name, std::time_t when);

// Removes what interrupted writes left in the data directory and its runtimes directory (the
// temporary files of AtomicFile) and the directories "<major>.tmp" of runtimes whose unpacking was
// cut short; run once at start, before the page can write anything.
void remove_stale_temp_files();

// When the launcher runs as an AppImage (APPIMAGE set): removes the temporary files an interrupted
// update download left beside it, and nothing else there (only regular files of the updater's own
// temporary name for that AppImage). Run once at start, after the single-instance hand-over.
void remove_stale_update_files();

}  // namespace vantor
