#include "instance/contained_dir.hpp"

#include "lib/app_dirs.hpp"
#include "lib/file_io.hpp"
#include "lib/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <deque>

namespace vantor::instance {

namespace fs = std::filesystem;

namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMaxLinkHops = 40;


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

std::string ResolveFailure::text(const fs::path& root) const {
  if (escapes) return fmt::format("path leads outside {}", path_display(root));
  return os_error_text(errnum);
}

Result<ContainedDir> ContainedDir::open(const fs::path& root) {
  UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return error_text(os_error_text(errno));
  return ContainedDir(std::move(fd));
}

UniqueFd ContainedDir::directory(const std::vector<std::string>& components, bool create,
                                 ResolveFailure* failure) const {
  std::vector<UniqueFd> stack;
  stack.emplace_back(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (!stack.back()) {
    *failure = {.errnum = errno};
    return {};
  }
  std::deque<std::string> pending(components.begin(), components.end());
  int hops = 0;
  int creations = 0;
  while (!pending.empty()) {
    std::string name = std::move(pending.front());
    pending.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (stack.size() == 1) {
        *failure = {.escapes = true};
        return {};
      }
      stack.pop_back();
      continue;
    }
    int dir = stack.back().get();
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // A parallel creator may win the race; two rounds settle it.
      if (errno == ENOENT && create && creations++ < 2 * static_cast<int>(components.size()) + 2) {
        if (::mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST) {
          *failure = {.errnum = errno};
          return {};
        }
        pending.push_front(std::move(name));
        continue;
      }
      *failure = {.errnum = errno};
      return {};
    }
    if (S_ISDIR(st.st_mode)) {
      UniqueFd next(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next) {
        *failure = {.errnum = errno};
        return {};
      }
      stack.push_back(std::move(next));
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++hops > kMaxLinkHops) {
        *failure = {.errnum = ELOOP};
        return {};
      }
      std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
      ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
      if (n < 0) {
        *failure = {.errnum = errno};
        return {};
      }
      target.resize(static_cast<std::size_t>(n));
      if (target.empty()) {
        *failure = {.errnum = ENOENT};
        return {};
      }
      if (target.front() == '/') {
        *failure = {.escapes = true};
        return {};
      }
      auto pieces = split_components(target);
      for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) pending.push_front(std::move(*it));
      continue;
    }
    *failure = {.errnum = ENOTDIR};
    return {};
  }
  return std::move(stack.back());
}

bool ContainedDir::link_stays_inside(const std::vector<std::string>& parent, std::string_view target) const {
  if (target.empty() || target.front() == '/') return false;
  std::vector<std::string> joined = parent;
  for (auto& piece : split_components(target)) joined.push_back(std::move(piece));
  std::vector<std::string> lexical = joined;
  if (!normalize_components(lexical)) return false;
  // Through the links that exist now: only an escape counts; a missing or plain-file end is fine.
  ResolveFailure failure;
  UniqueFd reached = directory(joined, false, &failure);
  return reached || !failure.escapes;
}

Result<NewFile> NewFile::create(int dir_fd, const std::string& name, mode_t mode) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = temp_sibling_name(name);
    UniqueFd fd(::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd) return NewFile(dir_fd, name, std::move(temp), std::move(fd));
    if (errno != EEXIST) return error_text(os_error_text(errno));
  }
  return error_text(os_error_text(EEXIST));
}

NewFile::NewFile(NewFile&& other) noexcept
    : dir_fd_(other.dir_fd_),
      name_(std::move(other.name_)),
      temp_(std::move(other.temp_)),
      fd_(std::move(other.fd_)),
      done_(other.done_) {
  other.done_ = true;
}

NewFile::~NewFile() {
  fd_.reset();
  if (!done_) ::unlinkat(dir_fd_, temp_.c_str(), 0);
}

Status NewFile::write(std::string_view bytes) { return write_all(fd_.get(), bytes); }

Status NewFile::write_at(std::string_view bytes, off_t offset) { return pwrite_all(fd_.get(), bytes, offset); }

Status NewFile::commit() {
  int fd = fd_.release();
  if (::close(fd) != 0) return error_text(os_error_text(errno));
  if (::renameat(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str()) != 0) return error_text(os_error_text(errno));
  done_ = true;
  return {};
}

}  // namespace vantor::instance
