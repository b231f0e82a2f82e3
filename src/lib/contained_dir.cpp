#include "lib/contained_dir.hpp"

#include "lib/text.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace vantor {

namespace fs = std::filesystem;

namespace {

// A rename or mount elsewhere in the system makes the kernel ask for the lookup to be repeated.
constexpr int kLookupRetries = 64;

// openat2 beneath `dir_fd`: a link that leads outside fails with EXDEV, a /proc magic link with
// ELOOP. Answers the descriptor or -1 with errno set.
int open_beneath(int dir_fd, const std::string& relative, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const char* path = relative.empty() ? "." : relative.c_str();
  for (int attempt = 0;; ++attempt) {
    long fd = ::syscall(SYS_openat2, dir_fd, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if ((errno != EAGAIN && errno != EINTR) || attempt == kLookupRetries) return -1;
  }
}

ResolveFailure failure_of(int errnum) {
  if (errnum == EXDEV) return ResolveFailure{.escapes = true};
  return ResolveFailure{.errnum = errnum};
}

std::vector<std::string> prefix_of(const std::vector<std::string>& components, std::size_t count) {
  return {components.begin(), components.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Empties the open directory `top`, depth first; links and files are unlinked, never followed.
// A tree can be deeper than the descriptors a process may hold, and deeper than PATH_MAX, so the
// walk holds one level's handle at a time: down by name (never through a link, and only into the
// directory just looked at), back up through "..", which must be the parent recorded on the way
// down. A parent moved away meanwhile stops the walk rather than empty whatever ".." now is.
Result<void, ResolveFailure> remove_contents(int top) {
  struct Level {
    std::string name;  // the directory entered, by its name in its parent
    dev_t parent_dev;
    ino_t parent_ino;
  };
  std::vector<Level> levels;
  UniqueFd current(::fcntl(top, F_DUPFD_CLOEXEC, 0));
  if (!current) return failure_of(errno);
  struct stat here {};
  if (::fstat(current.get(), &here) != 0) return failure_of(errno);
  for (;;) {
    UniqueFd listed(::fcntl(current.get(), F_DUPFD_CLOEXEC, 0));
    if (!listed) return failure_of(errno);
    DirPtr listing(::fdopendir(listed.get()));
    if (!listing) return failure_of(errno);
    listed.release();  // the listing owns it now
    // A copied descriptor shares its position with the one listed before: start from the top.
    ::rewinddir(listing.get());
    UniqueFd child;
    std::string child_name;
    struct stat child_st {};
    for (;;) {
      errno = 0;
      dirent* entry = ::readdir(listing.get());
      if (entry == nullptr) {
        if (errno != 0) return failure_of(errno);
        break;
      }
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (::fstatat(current.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        return failure_of(errno);
      }
      if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(current.get(), entry->d_name, 0) != 0 && errno != ENOENT) return failure_of(errno);
        continue;
      }
      child.reset(::openat(current.get(), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child) return failure_of(errno);
      if (::fstat(child.get(), &child_st) != 0) return failure_of(errno);
      // Replaced between the look and the open: what was opened is not what was looked at.
      if (child_st.st_dev != st.st_dev || child_st.st_ino != st.st_ino) return ResolveFailure{.escapes = true};
      child_name = entry->d_name;
      break;
    }
    listing.reset();
    if (child) {
      levels.push_back({std::move(child_name), here.st_dev, here.st_ino});
      current = std::move(child);
      here = child_st;
      continue;
    }
    // `current` is empty now: go back up and remove it.
    if (levels.empty()) return {};
    Level level = std::move(levels.back());
    levels.pop_back();
    UniqueFd parent(levels.empty() ? ::fcntl(top, F_DUPFD_CLOEXEC, 0)
                                   : ::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return failure_of(errno);
    if (::fstat(parent.get(), &here) != 0) return failure_of(errno);
    if (here.st_dev != level.parent_dev || here.st_ino != level.parent_ino) return ResolveFailure{.escapes = true};
    current = std::move(parent);
    if (::unlinkat(current.get(), level.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return failure_of(errno);
  }
}

}  // namespace

std::vector<std::string> split_components(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view piece = path.substr(start, slash - start);
    if (!piece.empty() && piece != ".") out.emplace_back(piece);
    start = slash + 1;
  }
  return out;
}

std::string join_components(const std::vector<std::string>& components) {
  std::string out;
  for (const auto& piece : components) {
    if (!out.empty()) out += '/';
    out += piece;
  }
  return out;
}

bool normalize_components(std::vector<std::string>& components) {
  std::vector<std::string> out;
  for (auto& name : components) {
    if (name == ".") continue;
    if (name == "..") {
      if (out.empty()) return false;
      out.pop_back();
      continue;
    }
    out.push_back(std::move(name));
  }
  components = std::move(out);
  return true;
}

CommandError unsafe_path(std::string_view relative) { return error("unsafe path: {}", relative); }

Result<ContainedDir> ContainedDir::open(const fs::path& root) {
  UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return error_text(os_error_text(errno));
  return ContainedDir(std::move(fd), root);
}

Result<ContainedDir> ContainedDir::duplicate() const {
  UniqueFd fd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (!fd) return error_text(os_error_text(errno));
  return ContainedDir(std::move(fd), path_);
}

fs::path ContainedDir::path_of(const std::vector<std::string>& components) const {
  fs::path out = path_;
  for (const auto& name : components) out /= name;
  return out;
}

Result<UniqueFd, ResolveFailure> ContainedDir::open_at(const std::vector<std::string>& components, int flags,
                                                       mode_t mode) const {
  UniqueFd fd(open_beneath(fd_.get(), join_components(components), flags, mode));
  if (!fd) return failure_of(errno);
  return fd;
}

Result<UniqueFd, ResolveFailure> ContainedDir::directory(const std::vector<std::string>& components,
                                                         bool create) const {
  auto whole = open_at(components, O_RDONLY | O_DIRECTORY);
  if (whole.ok() || !create || whole.error().escapes || whole.error().errnum != ENOENT) return whole;
  auto existing = VTRY(deepest_directory(components));
  UniqueFd dir = std::move(existing.dir);
  for (std::size_t depth = existing.depth; depth < components.size(); ++depth) {
    // A parallel creator may win the race: an existing name is looked up like any other.
    if (::mkdirat(dir.get(), components[depth].c_str(), 0777) != 0 && errno != EEXIST) return failure_of(errno);
    dir = VTRY(open_at(prefix_of(components, depth + 1), O_RDONLY | O_DIRECTORY));
  }
  return dir;
}

Result<ContainedDir::Existing, ResolveFailure> ContainedDir::deepest_directory(
    const std::vector<std::string>& components) const {
  for (std::size_t depth = components.size();; --depth) {
    auto dir = open_at(prefix_of(components, depth), O_RDONLY | O_DIRECTORY);
    if (dir.ok()) return Existing{std::move(dir).value(), depth};
    if (dir.error().escapes || dir.error().errnum != ENOENT || depth == 0) return std::move(dir).error();
  }
}

Result<std::optional<struct stat>, ResolveFailure> ContainedDir::stat(const std::vector<std::string>& components) const {
  auto fd = open_at(components, O_PATH);
  if (!fd) {
    if (!fd.error().escapes && fd.error().errnum == ENOENT) return std::optional<struct stat>{};
    return std::move(fd).error();
  }
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return failure_of(errno);
  return std::optional<struct stat>{st};
}

Result<void, ResolveFailure> ContainedDir::remove(const std::vector<std::string>& components) const {
  if (components.empty()) return ResolveFailure{.errnum = EISDIR};
  auto parent = directory(prefix_of(components, components.size() - 1), false);
  if (!parent) {
    if (!parent.error().escapes && (parent.error().errnum == ENOENT || parent.error().errnum == ENOTDIR)) return {};
    return std::move(parent).error();
  }
  if (::unlinkat(parent->get(), components.back().c_str(), 0) != 0 && errno != ENOENT) return failure_of(errno);
  return {};
}

Result<void, ResolveFailure> ContainedDir::remove_tree(const std::vector<std::string>& components) const {
  if (components.empty()) return ResolveFailure{.errnum = EBUSY};
  auto parent = directory(prefix_of(components, components.size() - 1), false);
  if (!parent) {
    if (!parent.error().escapes && parent.error().errnum == ENOENT) return {};
    return std::move(parent).error();
  }
  const char* name = components.back().c_str();
  struct stat st {};
  if (::fstatat(parent->get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return failure_of(errno);
  }
  if (S_ISLNK(st.st_mode)) {
    if (::unlinkat(parent->get(), name, 0) != 0 && errno != ENOENT) return failure_of(errno);
    return {};
  }
  if (!S_ISDIR(st.st_mode)) return ResolveFailure{.errnum = ENOTDIR};
  UniqueFd dir(::openat(parent->get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return failure_of(errno);
  auto emptied = remove_contents(dir.get());
  if (!emptied) return emptied;
  if (::unlinkat(parent->get(), name, AT_REMOVEDIR) != 0 && errno != ENOENT) return failure_of(errno);
  return {};
}

bool ContainedDir::link_stays_inside(const std::vector<std::string>& parent, std::string_view target) const {
  if (target.empty() || target.front() == '/') return false;
  std::vector<std::string> joined = parent;
  for (auto& piece : split_components(target)) joined.push_back(std::move(piece));
  std::vector<std::string> lexical = joined;
  if (!normalize_components(lexical)) return false;
  // Through the links that exist now: only an escape counts; a missing or plain-file end is fine.
  auto reached = open_at(joined, O_PATH);
  return reached.ok() || !reached.error().escapes;
}

}  // namespace vantor
