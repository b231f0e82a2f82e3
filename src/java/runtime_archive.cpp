#include "java/runtime_archive.hpp"

#include "lib/archive_reader.hpp"
#include "lib/atomic_file.hpp"
#include "lib/contained_dir.hpp"
#include "lib/handles.hpp"
#include "lib/text.hpp"
#include "lib/zip_extract.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

namespace vantor::java {

namespace fs = std::filesystem;

namespace {

// Leading "/" and "." components drop out; none when a ".." appears or nothing is left.
std::optional<std::vector<std::string>> entry_components(const char* raw) {
  if (raw == nullptr) return std::nullopt;
  auto components = split_components(raw);
  if (components.empty()) return std::nullopt;
  for (const auto& piece : components) {
    if (piece == "..") return std::nullopt;
  }
  return components;
}

class TarUnpacker {
 public:
  TarUnpacker(archive* reader, const fs::path& target, ContainedDir root, ArchiveLimits limits)
      : reader_(reader), target_(target), root_(std::move(root)), budget_(limits) {}

  Status run() {
    struct Directory {
      std::vector<std::string> components;
      std::string path;
      mode_t mode;
    };
    struct Link {
      std::vector<std::string> components;
      std::string path;
      std::string target;
    };
    std::vector<Directory> directories;
    std::vector<Link> links;
    for (;;) {
      archive_entry* entry = nullptr;
      int rc = archive_read_next_header(reader_, &entry);
      if (rc == ARCHIVE_EOF) break;
      if (rc < ARCHIVE_WARN) return failed(archive_text(reader_));
      if (auto counted = budget_.entry(); !counted) return failed(counted.error().text);
      auto components = entry_components(archive_entry_pathname(entry));
      if (!components) continue;
      std::string path = join_components(*components);
      if (const char* hardlink = archive_entry_hardlink(entry); hardlink != nullptr) {
        VCHECK(hard_link(*components, path, hardlink));
        continue;
      }
      switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
          // Applied after everything else, so a read-only directory never blocks its own content.
          directories.push_back({*components, path, static_cast<mode_t>(archive_entry_perm(entry) & 0777)});
          break;
        case AE_IFLNK: {
          // Made once every file is in place, so no file is written through one, and judged by
          // where they lead once they all exist: a link may be harmless alone and lead out through
          // a later one.
          const char* target = archive_entry_symlink(entry);
          if (target == nullptr || target[0] == '\0') return failed(fmt::format("symlink destination for {} is empty", path));
          if (auto counted = budget_.reach(std::char_traits<char>::length(target)); !counted) return failed(counted.error().text);
          budget_.close_entry();
          links.push_back({*components, path, target});
          break;
        }
        case AE_IFREG:
        case 0:
          VCHECK(regular_file(entry, *components, path));
          break;
        default:
          break;  // devices, pipes and sockets have no place in a runtime
      }
    }
    std::vector<const Link*> made;
    for (const auto& link : links) {
      if (VTRY(symbolic_link(link.components, link.path, link.target))) made.push_back(&link);
    }
    // Each link as the kernel resolves it beneath the runtime, every other link in place: one that
    // leads outside goes. Taking a link away never makes another lead outside (a path through it
    // then ends at a missing name), so one pass settles them all.
    for (const Link* link : made) {
      auto reached = root_.open_at(link->components, O_PATH);
      if (reached.ok() || !reached.error().escapes) continue;
      std::vector<std::string> parent(link->components.begin(), link->components.end() - 1);
      auto dir = root_.directory(parent, false);
      if (!dir || ::unlinkat(dir->get(), link->components.back().c_str(), 0) != 0) {
        return unpack_failure(link->path, "a link that leads outside the runtime could not be removed");
      }
    }
    std::sort(directories.begin(), directories.end(),
              [](const Directory& a, const Directory& b) { return a.path > b.path; });
    for (const auto& directory : directories) VCHECK(make_directory(directory.components, directory.path, directory.mode));
    return {};
  }

 private:
  CommandError failed(const std::string& cause) const { return error("extract tar.gz: {}", cause); }

  CommandError unpack_failure(const std::string& path, const std::string& cause) const {
    return failed(fmt::format("failed to unpack `{}` into `{}`: {}", path, path_display(target_), cause));
  }

  // The directory that will hold the entry, created as needed and never outside the target.
  Result<UniqueFd> parent_of(const std::vector<std::string>& components, const std::string& path) {
    std::vector<std::string> parent(components.begin(), components.end() - 1);
    auto dir = root_.directory(parent, true);
    if (dir) return std::move(dir).value();
    const ResolveFailure& failure = dir.error();
    if (failure.escapes) return failed(fmt::format("trying to unpack outside of destination path: {}", path_display(target_)));
    return failed(fmt::format("failed to create `{}`: {}", path_display(target_ / path), os_error_text(failure.errnum)));
  }

  // Makes room for a new entry: anything but a directory at the name goes.
  static int clear_name(int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return ::unlinkat(dir, name.c_str(), 0) == 0 ? 0 : errno;
  }

  Status regular_file(archive_entry* entry, const std::vector<std::string>& components, const std::string& path) {
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
      if (auto declared = budget_.reach(static_cast<std::uint64_t>(archive_entry_size(entry))); !declared) {
        return failed(declared.error().text);
      }
    }
    auto parent = VTRY(parent_of(components, path));
    auto file = AtomicFile::create_at(parent.get(), components.back(), 0600);
    if (!file) return unpack_failure(path, file.error().text);
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      int rc = archive_read_data_block(reader_, &block, &size, &offset);
      if (rc == ARCHIVE_EOF) break;
      if (rc != ARCHIVE_OK) return failed(archive_text(reader_));
      if (auto reached = budget_.reach(static_cast<std::uint64_t>(offset) + size); !reached) return failed(reached.error().text);
      auto written = file->write_at(std::string_view(static_cast<const char*>(block), size), offset);
      if (!written) return unpack_failure(path, written.error().text);
    }
    // A sparse file may end in a hole.
    if (archive_entry_size_is_set(entry)) {
      struct stat st {};
      if (::fstat(file->fd(), &st) == 0 && st.st_size < archive_entry_size(entry) &&
          ::ftruncate(file->fd(), archive_entry_size(entry)) != 0) {
        return unpack_failure(path, os_error_text(errno));
      }
    }
    if (::fchmod(file->fd(), archive_entry_perm(entry) & 0777) != 0) return unpack_failure(path, os_error_text(errno));
    if (archive_entry_mtime_is_set(entry)) {
      struct timespec times[2] = {{0, UTIME_OMIT}, {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
      (void)::futimens(file->fd(), times);
    }
    budget_.close_entry();
    auto committed = file->commit();
    if (!committed) return unpack_failure(path, committed.error().text);
    return {};
  }

  // Whether the link was made.
  Result<bool> symbolic_link(const std::vector<std::string>& components, const std::string& path, const std::string& target) {
    std::vector<std::string> parent(components.begin(), components.end() - 1);
    // Real runtimes link legal notices across modules ("../java.base/…"); a link that would lead
    // outside the runtime is left out.
    if (!root_.link_stays_inside(parent, target)) return false;
    auto dir = VTRY(parent_of(components, path));
    if (int cleared = clear_name(dir.get(), components.back()); cleared != 0) return unpack_failure(path, os_error_text(cleared));
    if (::symlinkat(target.c_str(), dir.get(), components.back().c_str()) != 0) return unpack_failure(path, os_error_text(errno));
    return true;
  }

  Status hard_link(const std::vector<std::string>& components, const std::string& path, const char* source) {
    auto source_components = entry_components(source);
    if (!source_components) {
      if (source != nullptr && source[0] != '\0') return {};  // would name something outside
      return failed(fmt::format("hard link listed for {} but no link name found", path));
    }
    std::vector<std::string> source_parent(source_components->begin(), source_components->end() - 1);
    auto source_dir = root_.directory(source_parent, false);
    if (!source_dir) {
      if (source_dir.error().escapes) return {};
      return unpack_failure(path, os_error_text(source_dir.error().errnum));
    }
    auto dir = VTRY(parent_of(components, path));
    if (int cleared = clear_name(dir.get(), components.back()); cleared != 0) return unpack_failure(path, os_error_text(cleared));
    if (::linkat(source_dir->get(), source_components->back().c_str(), dir.get(), components.back().c_str(), 0) != 0) {
      return unpack_failure(path, os_error_text(errno));
    }
    return {};
  }

  Status make_directory(const std::vector<std::string>& components, const std::string& path, mode_t mode) {
    auto parent = VTRY(parent_of(components, path));
    const std::string& name = components.back();
    if (::mkdirat(parent.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
      return failed(fmt::format("failed to create `{}`: {}", path_display(target_ / path), os_error_text(errno)));
    }
    struct stat st {};
    if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return unpack_failure(path, os_error_text(errno));
    if (S_ISLNK(st.st_mode)) return {};  // never changed through a link
    if (!S_ISDIR(st.st_mode)) return unpack_failure(path, os_error_text(EEXIST));
    UniqueFd dir(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir || ::fchmod(dir.get(), mode) != 0) return unpack_failure(path, os_error_text(errno));
    return {};
  }

  archive* reader_;
  fs::path target_;
  ContainedDir root_;
  ExpansionBudget budget_;
};

Status extract_tar_gz(const fs::path& target, const fs::path& archive_path, ArchiveLimits limits) {
  ArchiveReader reader(archive_read_new());
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_filename(reader.get(), archive_path.c_str(), 65536) != ARCHIVE_OK) {
    return error("extract tar.gz: {}", archive_text(reader.get()));
  }
  auto root = ContainedDir::open(target);
  if (!root) return error("extract tar.gz: failed to create `{}`: {}", path_display(target), root.error().text);
  return TarUnpacker(reader.get(), target, std::move(root).value(), limits).run();
}

Status extract_zip_runtime(const fs::path& target, const fs::path& archive_path, ArchiveLimits limits) {
  UniqueFd fd(::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return error("read zip: {}", os_error_text(errno));
  auto root = ContainedDir::open(target);
  if (!root) return error("create temp dir: {}", root.error().text);
  return extract_zip(fd.get(), *root, {}, ZipRules{.open_label = "read zip", .entry_label = "zip entry", .limits = limits});
}

}  // namespace

void remove_runtime_dir(const fs::path& dir) {
  std::error_code ec;
  // A read-only directory of the archive would stop the removal of its content.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(dir, ec);
}

Status extract_runtime_archive(const fs::path& target, const fs::path& archive, bool zip, ArchiveLimits limits) {
  remove_runtime_dir(target);
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return error("create temp dir: {}", os_error_text(ec));
  auto unpacked = zip ? extract_zip_runtime(target, archive, limits) : extract_tar_gz(target, archive, limits);
  // Half a runtime is of no use and may be most of a disk (one that filled up, or an archive past
  // its bounds): none stays.
  if (!unpacked) remove_runtime_dir(target);
  return unpacked;
}

}  // namespace vantor::java
