#include "instance/copy_if_newer.hpp"

#include "lib/atomic_file.hpp"
#include "lib/file_io.hpp"
#include "lib/handles.hpp"
#include "lib/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace vantor::instance {

namespace fs = std::filesystem;

namespace {

std::optional<FileTime> regular_file_time(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return FileTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

Status copy_contents(const ContainedDir& source_dir, const std::string& source, const ContainedDir& target_dir,
                     const std::string& target, std::size_t max_bytes) {
  // Without blocking: a FIFO put in the source's place since its time was read is not waited on.
  auto in = source_dir.open_at({source}, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!in) {
    if (in.error().escapes) return unsafe_path(source);
    return error_text(os_error_text(in.error().errnum));
  }
  struct stat st {};
  if (::fstat(in->get(), &st) != 0) return error_text(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return error_text("the source path is neither a regular file nor a symlink to a regular file");
  auto too_large = [&] { return error("larger than the {} limit of an options file", size_limit_text(max_bytes)); };
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return too_large();
  (void)::fcntl(in->get(), F_SETFL, ::fcntl(in->get(), F_GETFL) & ~O_NONBLOCK);

  auto out = VTRY(AtomicFile::create_at(target_dir.fd(), target, 0600));
  if (::fchmod(out.fd(), st.st_mode & 0777) != 0) return error_text(os_error_text(errno));
  Status written;
  std::size_t copied = 0;
  bool over = false;
  int err = read_to_end(in->get(), [&](std::string_view chunk) {
    // A file that grows while it is copied is held to the same bound.
    if (chunk.size() > max_bytes - copied) {
      over = true;
      return false;
    }
    copied += chunk.size();
    written = out.write(chunk);
    return written.ok();
  });
  if (err != 0) return error_text(os_error_text(err));
  if (over) return too_large();
  VCHECK(written);
  // The time travels with the copy; a failure here only costs a second copy later.
  struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  (void)::futimens(out.fd(), times);
  return out.commit();
}

}  // namespace

std::optional<FileTime> modified_time(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return regular_file_time(st);
}

std::optional<FileTime> modified_time(const ContainedDir& dir, const std::vector<std::string>& components) {
  auto st = dir.stat(components);
  if (!st || !st.value()) return std::nullopt;
  return regular_file_time(*st.value());
}

Status copy_if_newer(const ContainedDir& source_dir, const std::string& source, const ContainedDir& target_dir,
                     const std::string& target, std::size_t max_bytes) {
  fs::path source_path = source_dir.path() / source;
  fs::path target_path = target_dir.path() / target;
  if (source_path == target_path) return {};
  auto source_time = modified_time(source_dir, {source});
  if (!source_time) return {};
  auto target_time = modified_time(target_dir, {target});
  if (target_time && !(*target_time < *source_time)) return {};
  auto copied = copy_contents(source_dir, source, target_dir, target, max_bytes);
  if (!copied) {
    return error("copy {} -> {}: {}", path_display(source_path), path_display(target_path), copied.error().text);
  }
  return {};
}

}  // namespace vantor::instance
