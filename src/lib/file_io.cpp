#include "lib/file_io.hpp"

#include "lib/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vantor {

Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return error_text(os_error_text(errno));
  }
  std::string bytes;
  int err = read_to_end(fd, [&](std::string_view chunk) { bytes.append(chunk); });
  ::close(fd);
  if (err != 0) return error_text(os_error_text(err));
  return std::optional<std::string>{std::move(bytes)};
}

std::string size_limit_text(std::size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

Result<std::string> read_regular_file(int fd, std::size_t max_bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return error_text(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return error_text("not a regular file");
  auto too_large = [&] { return error_text("larger than the " + size_limit_text(max_bytes) + " limit"); };
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return too_large();
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  bool over = false;
  // The file may grow while it is read: the bound holds for what is read, not only for its size.
  int err = read_to_end(fd, [&](std::string_view chunk) {
    if (chunk.size() > max_bytes - bytes.size()) {
      over = true;
      return false;
    }
    bytes.append(chunk);
    return true;
  });
  if (err != 0) return error_text(os_error_text(err));
  if (over) return too_large();
  return bytes;
}

Result<std::optional<std::string>> read_regular_file_if_exists(const std::filesystem::path& path, std::size_t max_bytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return error_text(os_error_text(errno));
  }
  auto bytes = VTRY(read_regular_file(fd.get(), max_bytes));
  return std::optional<std::string>{std::move(bytes)};
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return error_text(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status pwrite_all(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return error_text(os_error_text(errno));
    }
    offset += n;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<UniqueFd> open_log_file(int dir_fd, const std::string& name, int extra_flags) {
  // O_NONBLOCK: a FIFO there fails at once (no reader) or opens at once, never waits for a reader.
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extra_flags;
  for (int attempt = 0; attempt < 4; ++attempt) {
    UniqueFd fd(::openat(dir_fd, name.c_str(), flags, 0666));
    if (fd) {
      struct stat st {};
      if (::fstat(fd.get(), &st) != 0) return error_text(os_error_text(errno));
      if (S_ISREG(st.st_mode)) {
        if ((extra_flags & O_NONBLOCK) == 0) (void)::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
        return fd;
      }
      errno = ENXIO;  // a FIFO with a reader, a device: replaced like a link
    }
    // O_NOFOLLOW met a link, or no plain file is there: it goes, and the log is made in its place.
    if (errno != ELOOP && errno != ENXIO && errno != ENODEV && errno != ENOTSUP && errno != EOPNOTSUPP) break;
    if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) break;
  }
  return error_text(os_error_text(errno));
}

Status create_dir_all(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return error("create {}: {}", path_display(dir), os_error_text(ec));
  return {};
}

}  // namespace vantor
