#include "lib/atomic_file.hpp"

#include "lib/app_dirs.hpp"
#include "lib/file_io.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace vantor {

namespace fs = std::filesystem;

namespace {

std::string random_suffix() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out(10, 'x');
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kAlphabet) - 2);
  for (auto& c : out) c = kAlphabet[pick(generator)];
  return out;
}

}  // namespace

std::string temp_sibling_name(const std::string& name) { return "." + name.substr(0, 200) + "." + random_suffix() + ".part"; }

AtomicFile::AtomicFile(fs::path target, fs::path temp, int fd)
    : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(other.fd_), committed_(other.committed_) {
  other.fd_ = -1;
  other.committed_ = true;
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

Result<AtomicFile> AtomicFile::create(const fs::path& target, mode_t mode) {
  fs::path dir = target.parent_path();
  std::string base = target.filename().string();
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path temp = dir / temp_sibling_name(base);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return AtomicFile(target, temp, fd);
    if (errno != EEXIST) return error_text(os_error_text(errno));
  }
  return error_text(os_error_text(EEXIST));
}

Status AtomicFile::write(std::string_view bytes) { return write_all(fd_, bytes); }

Status AtomicFile::commit(bool sync, bool replace) {
  if (sync && ::fsync(fd_) != 0) return error_text(os_error_text(errno));
  if (::close(fd_) != 0) {
    fd_ = -1;
    return error_text(os_error_text(errno));
  }
  fd_ = -1;
  int rc = 0;
  if (replace) {
    rc = ::rename(temp_.c_str(), target_.c_str());
  } else {
    rc = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // File systems without the no-replace rename: a hard link refuses an existing target too.
      rc = ::link(temp_.c_str(), target_.c_str());
      if (rc == 0) ::unlink(temp_.c_str());
    }
  }
  if (rc != 0) return error_text(os_error_text(errno));
  committed_ = true;
  return {};
}

Status write_file_atomic(const fs::path& target, std::string_view bytes, bool sync, mode_t mode) {
  auto file = VTRY(AtomicFile::create(target, mode));
  VCHECK(file.write(bytes));
  return file.commit(sync);
}

}  // namespace vantor
