#include "instance/instance_files.hpp"

#include "instance/safe_join.hpp"
#include "lib/atomic_file.hpp"
#include "lib/handles.hpp"
#include "lib/text.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace vantor::instance {

namespace {


// Gone, or no longer a directory: the entry changed under the walk.
bool vanished(int errnum) { return errnum == ENOENT || errnum == ENOTDIR || errnum == ELOOP; }

CommandError list_failure(int errnum) { return error("list instance: {}", os_error_text(errnum)); }

Status walk(UniqueFd fd, const std::string& prefix, std::vector<InstanceFileEntry>& out) {
  DirPtr dir(::fdopendir(fd.get()));
  if (!dir) return list_failure(errno);
  fd.release();
  int dir_fd = ::dirfd(dir.get());
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return list_failure(errno);
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Downloads not yet verified, and what an interrupted one left, are no files of the instance.
    if (prefix.empty() && name == kTempFolder) continue;
    if (is_temp_sibling_name(name)) continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (vanished(errno)) continue;
      return list_failure(errno);
    }
    std::string path = prefix + to_valid_utf8(name);
    if (S_ISREG(st.st_mode)) {
      out.push_back({std::move(path), static_cast<std::uint64_t>(st.st_size)});
    } else if (S_ISDIR(st.st_mode)) {
      UniqueFd child(::openat(dir_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child) {
        if (vanished(errno)) continue;
        return list_failure(errno);
      }
      VCHECK(walk(std::move(child), path + "/", out));
    }
  }
  return {};
}

}  // namespace

Result<std::vector<InstanceFileEntry>> walk_instance_files(const std::filesystem::path& dir) {
  std::vector<InstanceFileEntry> out;
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return list_failure(errno);
  VCHECK(walk(std::move(fd), "", out));
  return out;
}

Reply instance_list_response(const std::vector<InstanceFileEntry>& entries) {
  Reply list = Reply::array();
  for (const auto& entry : entries) {
    Reply item = Reply::object();
    item["path"] = entry.path;
    item["sizeBytes"] = entry.size_bytes;
    list.push_back(std::move(item));
  }
  return list;
}

}  // namespace vantor::instance
