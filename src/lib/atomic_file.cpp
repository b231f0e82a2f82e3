#include "lib/atomic_file.hpp"

#include "lib/file_io.hpp"
#include "lib/text.hpp"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace vantor {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRandomLength = 10;

std::string random_suffix() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out(kRandomLength, 'x');
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kAlphabet) - 2);
  for (auto& c : out) c = kAlphabet[pick(generator)];
  return out;
}

}  // namespace

std::string temp_sibling_name(const std::string& name) { return "." + name.substr(0, 200) + "." + random_suffix() + ".part"; }

bool is_temp_sibling_name(std::string_view name) {
  constexpr std::string_view kEnd = ".part";
  // A dot, at least one character of the name, a dot, the random part and ".part".
  if (name.size() < 1 + 1 + 1 + kRandomLength + kEnd.size() || name.front() != '.' || !name.ends_with(kEnd)) return false;
  std::string_view random = name.substr(name.size() - kEnd.size() - kRandomLength, kRandomLength);
  if (name[name.size() - kEnd.size() - kRandomLength - 1] != '.') return false;
  for (char c : random) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool is_temp_sibling_of(std::string_view name, const std::string& target) {
  std::string base = target.substr(0, 200);
  return is_temp_sibling_name(name) && name.size() == 1 + base.size() + 1 + kRandomLength + 5 &&
         name.substr(1, base.size()) == base;
}

AtomicFile::AtomicFile(int dir_fd, fs::path target, fs::path temp, UniqueFd fd)
    : dir_fd_(dir_fd), target_(std::move(target)), temp_(std::move(temp)), fd_(std::move(fd)) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : dir_fd_(other.dir_fd_),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::move(other.fd_)),
      committed_(other.committed_) {
  other.committed_ = true;
}

AtomicFile::~AtomicFile() {
  fd_.reset();
  if (!committed_ && !temp_.empty()) ::unlinkat(dir_fd_, temp_.c_str(), 0);
}

Result<AtomicFile> AtomicFile::create_in(int dir_fd, const fs::path& target, mode_t mode) {
  fs::path dir = target.parent_path();
  std::string base = target.filename().string();
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path temp = dir / temp_sibling_name(base);
    UniqueFd fd(::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd) return AtomicFile(dir_fd, target, std::move(temp), std::move(fd));
    if (errno != EEXIST) return error_text(os_error_text(errno));
  }
  return error_text(os_error_text(EEXIST));
}

Result<AtomicFile> AtomicFile::create(const fs::path& target, mode_t mode) { return create_in(AT_FDCWD, target, mode); }

Result<AtomicFile> AtomicFile::create_at(int dir_fd, const std::string& name, mode_t mode) {
  return create_in(dir_fd, fs::path(name), mode);
}

Status AtomicFile::write(std::string_view bytes) { return write_all(fd_.get(), bytes); }

Status AtomicFile::write_at(std::string_view bytes, off_t offset) { return pwrite_all(fd_.get(), bytes, offset); }

Status AtomicFile::commit(bool sync, bool replace) { return commit_into(dir_fd_, target_.string(), sync, replace); }

int AtomicFile::move_into(int dir_fd, const std::string& name, bool sync, bool replace) {
  if (sync && ::fsync(fd_.get()) != 0) return errno;
  if (fd_ && ::close(fd_.release()) != 0) return errno;
  int rc = 0;
  if (replace) {
    rc = ::renameat(dir_fd_, temp_.c_str(), dir_fd, name.c_str());
  } else {
    rc = ::renameat2(dir_fd_, temp_.c_str(), dir_fd, name.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // File systems without the no-replace rename: a hard link refuses an existing target too.
      rc = ::linkat(dir_fd_, temp_.c_str(), dir_fd, name.c_str(), 0);
      if (rc == 0) ::unlinkat(dir_fd_, temp_.c_str(), 0);
    }
  }
  if (rc != 0) return errno;
  committed_ = true;
  return 0;
}

Status AtomicFile::commit_into(int dir_fd, const std::string& name, bool sync, bool replace) {
  if (int err = move_into(dir_fd, name, sync, replace); err != 0) return error_text(os_error_text(err));
  return {};
}

Status AtomicFile::commit_anywhere(int dir_fd, const std::string& name, bool sync, bool replace) {
  struct stat here {};
  struct stat there {};
  bool elsewhere = ::fstat(dir_fd_, &here) == 0 && ::fstat(dir_fd, &there) == 0 && here.st_dev != there.st_dev;
  if (!elsewhere) {
    int err = move_into(dir_fd, name, sync, replace);
    if (err == 0) return {};
    // Two mounts of one file system share a device number and still refuse the rename.
    if (err != EXDEV) return error_text(os_error_text(err));
  }
  auto copy = VTRY(copy_beside(dir_fd, name));
  return copy.commit(sync, replace);
}

Result<AtomicFile> AtomicFile::copy_beside(int dir_fd, const std::string& name) const {
  UniqueFd source(::openat(dir_fd_, temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!source) return error_text(os_error_text(errno));
  struct stat st {};
  if (::fstat(source.get(), &st) != 0) return error_text(os_error_text(errno));
  auto copy = VTRY(AtomicFile::create_at(dir_fd, name, st.st_mode & 07777));
  // The umask may have taken bits the file had.
  if (::fchmod(copy.fd(), st.st_mode & 07777) != 0) return error_text(os_error_text(errno));
  Status written;
  int err = read_to_end(source.get(), [&](std::string_view chunk) {
    written = copy.write(chunk);
    return written.ok();
  });
  if (err != 0) return error_text(os_error_text(err));
  VCHECK(written);
  return copy;
}

Status write_file_atomic(const fs::path& target, std::string_view bytes, bool sync, mode_t mode) {
  auto file = VTRY(AtomicFile::create(target, mode));
  VCHECK(file.write(bytes));
  return file.commit(sync);
}

}  // namespace vantor
