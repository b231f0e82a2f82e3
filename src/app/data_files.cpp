#include "app/data_files.hpp"

#include "java/runtime_archive.hpp"
#include "lib/args.hpp"
#include "lib/atomic_file.hpp"
#include "lib/file_io.hpp"
#include "lib/handles.hpp"
#include "lib/text.hpp"
#include "shell/updater_install.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <system_error>
#include <vector>

namespace vantor {

namespace fs = std::filesystem;

namespace {

// Files a read found unreadable but could not set aside; the next write sets them aside first.
// The data commands all run on the main thread.
std::set<fs::path>& unkept_files() {
  static std::set<fs::path> files;
  return files;
}

// Renames the file (or whatever is in its place) to a free "<name>.unreadable-<time>" beside it and
// answers that name; nothing there is nothing to keep (an empty name).
Result<std::string> set_aside(const fs::path& path) {
  std::string base = unreadable_name(path.filename().string(), std::time(nullptr));
  for (int n = 1; n <= 100; ++n) {
    std::string name = n == 1 ? base : fmt::format("{}-{}", base, n);
    fs::path kept = path.parent_path() / name;
    struct stat st {};
    if (::lstat(kept.c_str(), &st) == 0) continue;  // kept already, in the same second
    if (::rename(path.c_str(), kept.c_str()) == 0) return name;
    if (errno == ENOENT) return std::string();
    return error_text(os_error_text(errno));
  }
  return error_text(os_error_text(EEXIST));
}

bool holds_expected_kind(const DataFile& file, const json& value) {
  if (value.is_null()) return true;
  return file.holds_array ? value.is_array() : value.is_object();
}

}  // namespace

std::string unreadable_name(std::string_view name, std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return fmt::format("{}.unreadable-{}", name, stamp);
}

Result<Reply> read_data_file(const DataFile& file) {
  auto path = VTRY(file.path());
  // Never waited on and never read without end: a FIFO or a device in the file's place is refused
  // and kept aside like any other unreadable file, and so is a file over the bound of a write.
  auto bytes = read_regular_file_if_exists(path, kMaxDataFileBytes);
  std::string failure;
  if (!bytes) {
    failure = fmt::format("read {}: {}", file.label, bytes.error().text);
  } else if (!bytes.value()) {
    return Reply(nullptr);
  } else if (auto value = parse_json(*bytes.value()); !value) {
    failure = fmt::format("parse {}: {}", file.label, value.error().text);
  } else if (!holds_expected_kind(file, *value)) {
    failure = fmt::format("parse {}: {}", file.label, type_mismatch(*value, file.holds_array ? "a sequence" : "a map").text);
  } else {
    return to_reply(*value);
  }
  // The page starts without it and its first write would replace it: the player's data is kept.
  auto kept = set_aside(path);
  if (!kept) {
    unkept_files().insert(path);
    return error("{}; it could not be set aside: {}", failure, kept.error().text);
  }
  unkept_files().erase(path);
  if (kept->empty()) return error_text(failure);
  return error("{}; kept the file as {}", failure, *kept);
}

Status write_data_file(const DataFile& file, const json& value) {
  auto path = VTRY(file.path());
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return error("create data dir: {}", os_error_text(ec));
  std::optional<std::string> text;
  try {
    text = dump_pretty_within(value, kMaxDataFileBytes);
  } catch (const json::exception& e) {
    return error("encode {}: {}", file.label, e.what());
  }
  static_assert(kMaxDataFileBytes == 32 * 1024 * 1024, "the message names the limit");
  if (!text) return error("encode {}: larger than the 32 MiB limit of a data file", file.label);
  if (unkept_files().contains(path)) {
    auto kept = set_aside(path);
    if (!kept) return error("write {}: the unreadable file could not be set aside: {}", file.label, kept.error().text);
    unkept_files().erase(path);
  }
  // A crash or a full disk must never leave a truncated file behind: write beside it, then rename.
  auto written = write_file_atomic(path, *text, true);
  if (!written) return error("write {}: {}", file.label, written.error().text);
  return {};
}

namespace {

// "<major>.tmp": where a Java runtime is unpacked before it becomes runtimes/<major>.
bool is_runtime_unpack_name(std::string_view name) {
  constexpr std::string_view kEnd = ".tmp";
  if (name.size() <= kEnd.size() || !name.ends_with(kEnd)) return false;
  for (char c : name.substr(0, name.size() - kEnd.size())) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The regular files of `dir` whose name `matches`, removed; links and anything else stay.
template <typename Matches>
void remove_matching_files(const fs::path& dir, Matches&& matches) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return;
  DirPtr listing(::fdopendir(fd.get()));
  if (!listing) return;
  int dir_fd = fd.release();
  while (dirent* entry = ::readdir(listing.get())) {
    if (!matches(std::string_view(entry->d_name))) continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      (void)::unlinkat(dir_fd, entry->d_name, 0);
    }
  }
}

}  // namespace

void remove_stale_temp_files() {
  auto data = app_data_dir();
  if (!data) return;
  for (const fs::path& dir : {*data, *data / "runtimes"}) remove_matching_files(dir, is_temp_sibling_name);

  // A runtime whose unpacking was cut short (the launcher killed, the machine off) is of no use and
  // may be hundreds of MiB; no install runs yet at start, so it can go.
  fs::path runtimes = *data / "runtimes";
  std::vector<fs::path> unpacking;
  if (DirPtr listing(::opendir(runtimes.c_str())); listing) {
    while (dirent* entry = ::readdir(listing.get())) {
      if (!is_runtime_unpack_name(entry->d_name)) continue;
      struct stat st {};
      // A link of that name is not ours to follow.
      if (::fstatat(::dirfd(listing.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        unpacking.push_back(runtimes / entry->d_name);
      }
    }
  }
  for (const auto& dir : unpacking) java::remove_runtime_dir(dir);
}

void remove_stale_update_files() {
  if (const char* appimage = std::getenv("APPIMAGE"); appimage == nullptr || appimage[0] == '\0') return;
  auto program = shell::running_appimage();
  if (!program) return;
  // Only the updater's own temporary names for this AppImage: nothing else beside it is ours.
  std::string name = program->filename().string();
  remove_matching_files(program->parent_path(), [&](std::string_view entry) { return is_temp_sibling_of(entry, name); });
}

}  // namespace vantor
