#include "instance/instance_files.hpp"

#include "instance/safe_join.hpp"
#include "lib/atomic_file.hpp"
#include "lib/handles.hpp"
#include "lib/text.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace vantor::instance {

namespace {


// Gone, or no longer a directory: the entry changed under the walk.
bool vanished(int errnum) { return errnum == ENOENT || errnum == ENOTDIR || errnum == ELOOP; }

CommandError list_failure(int errnum) { return error("list instance: {}", os_error_text(errnum)); }

// `prefix` is the display form of the path so far, `raw` its bytes.
Status walk(UniqueFd fd, const std::string& prefix, const std::string& raw, std::vector<InstanceFileEntry>& out) {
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
    std::string raw_path = raw + std::string(name);
    if (S_ISREG(st.st_mode)) {
      std::optional<std::string> bytes;
      if (raw_path != path) bytes = std::move(raw_path);
      out.push_back({std::move(path), static_cast<std::uint64_t>(st.st_size), std::move(bytes)});
    } else if (S_ISDIR(st.st_mode)) {
      UniqueFd child(::openat(dir_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child) {
        if (vanished(errno)) continue;
        return list_failure(errno);
      }
      VCHECK(walk(std::move(child), path + "/", raw_path + "/", out));
    }
  }
  return {};
}

}  // namespace

Result<std::vector<InstanceFileEntry>> walk_instance_files(const std::filesystem::path& dir) {
  std::vector<InstanceFileEntry> out;
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return list_failure(errno);
  VCHECK(walk(std::move(fd), "", "", out));
  return out;
}

Reply instance_list_response(const std::vector<InstanceFileEntry>& entries) {
  Reply list = Reply::array();
  for (const auto& entry : entries) {
    Reply item = Reply::object();
    item["path"] = entry.path;
    item["sizeBytes"] = entry.size_bytes;
    if (entry.raw_path) item["rawPath"] = base64_encode(*entry.raw_path);
    list.push_back(std::move(item));
  }
  return list;
}

namespace {

constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) out.push_back(k <= n ? kBase64[(group >> (18 - 6 * k)) & 0x3F] : '=');
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::size_t pad = i + 4 == text.size() ? padding : 0;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      std::uint32_t value = 0;
      if (k < 4 - pad) {
        auto at = kBase64.find(text[i + k]);
        if (at == std::string_view::npos) return std::nullopt;
        value = static_cast<std::uint32_t>(at);
      }
      group = (group << 6) | value;
    }
    for (std::size_t k = 0; k < 3 - pad; ++k) out.push_back(static_cast<char>((group >> (16 - 8 * k)) & 0xFF));
  }
  return out;
}

}  // namespace vantor::instance
