#include "lib/app_dirs.hpp"

#include "vantor/build_settings.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace vantor {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return fs::path(home);
  // Without HOME, the password database still knows the user's home.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

Result<fs::path> xdg_dir(const char* variable, const char* fallback, const char* failure) {
  if (const char* value = std::getenv(variable); value != nullptr) {
    fs::path path(value);
    if (path.is_absolute()) return path / settings::kAppId;
  }
  auto home = home_dir();
  if (!home) return error("{}: unknown path", failure);
  return *home / fallback / settings::kAppId;
}

}  // namespace

Result<fs::path> app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share", "no app data dir"); }

Result<fs::path> app_cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache", "no app cache dir"); }

Result<fs::path> settings_path() { return VTRY(app_data_dir()) / "settings.json"; }

Result<fs::path> library_path() { return VTRY(app_data_dir()) / "library.json"; }

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    // Maximal subpart rule: an ill-formed sequence is replaced up to the first byte that cannot
    // continue it, so the following text is never swallowed.
    std::size_t good = 1;
    if (len > 0) {
      while (good < len && i + good < n) {
        unsigned char next = s[i + good];
        unsigned char min = good == 1 ? lo : 0x80;
        unsigned char max = good == 1 ? hi : 0xBF;
        if (next < min || next > max) break;
        ++good;
      }
    }
    if (len > 0 && good == len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      i += good;
    }
  }
  return out;
}

std::string path_display(const fs::path& path) { return to_valid_utf8(path.native()); }

std::string os_error_text(int errnum) {
  // strerror is not thread-safe; the description table is.
  const char* text = strerrordesc_np(errnum);
  return fmt::format("{} (os error {})", text != nullptr ? text : "Unknown error", errnum);
}

std::string os_error_text(const std::error_code& code) {
  if (code.category() == std::system_category() || code.category() == std::generic_category()) {
    return os_error_text(code.value());
  }
  return code.message();
}

}  // namespace vantor
