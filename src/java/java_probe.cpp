#include "java/java_probe.hpp"

#include "java/find_java.hpp"
#include "lib/file_io.hpp"
#include "lib/handles.hpp"
#include "lib/spawn_attributes.hpp"
#include "lib/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

extern char** environ;

namespace vantor::java {

std::optional<std::string> run_java_version(const std::string& program) {
  if (program.empty()) return std::nullopt;
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd err_read(err_pipe[0]);
  UniqueFd err_write(err_pipe[1]);

  SpawnActions files;
  posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  // Only the standard error carries the version; standard output is let go unread.
  posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, err_write.get(), 2);
  SpawnAttr attr;
  std::string argument = "-version";
  std::vector<char*> argv{const_cast<char*>(program.c_str()), argument.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), &files.actions, &attr.attr, argv.data(), environ) != 0) return std::nullopt;
  err_write.reset();

  std::string errors;
  (void)read_to_end(err_read.get(), [&](std::string_view chunk) { errors.append(chunk); });
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  bool success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (success || !errors.empty()) return to_valid_utf8(errors);
  return std::nullopt;
}

std::optional<std::uint32_t> parse_java_major(std::string_view text) {
  constexpr std::string_view kMarker = "version \"";
  auto start = text.find(kMarker);
  if (start == std::string_view::npos) return std::nullopt;
  text.remove_prefix(start + kMarker.size());
  auto close = text.find('"');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view version = text.substr(0, close);

  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= version.size(); ++i) {
    if (i == version.size() || version[i] == '.' || version[i] == '_' || version[i] == '-' || version[i] == '+') {
      pieces.push_back(version.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  std::string_view chosen = pieces[0];
  if (chosen == "1") {
    if (pieces.size() < 2) return std::nullopt;
    chosen = pieces[1];
  }
  if (chosen.empty()) return std::nullopt;
  for (char c : chosen) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t major = 0;
  auto [end, ec] = std::from_chars(chosen.data(), chosen.data() + chosen.size(), major);
  if (ec != std::errc() || end != chosen.data() + chosen.size()) return std::nullopt;
  return major;
}

namespace {

// What identifies one Java binary on disk: the file the name resolves to (links followed) and
// that file's identity and last change. Any replacement, rewrite or relinking changes one of them.
struct BinaryKey {
  std::string resolved;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;
  auto operator<=>(const BinaryKey&) const = default;
};

std::optional<BinaryKey> binary_key(const std::string& program) {
  std::string located = program;
  if (program.find('/') == std::string::npos) {
    auto found = find_on_search_path(program);
    if (!found) return std::nullopt;
    located = found->string();
  }
  char resolved[PATH_MAX];
  if (::realpath(located.c_str(), resolved) == nullptr) return std::nullopt;
  struct stat st {};
  if (::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return BinaryKey{resolved, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

struct VersionCache {
  std::mutex lock;
  std::map<BinaryKey, std::string> texts;
};

VersionCache& version_cache() {
  // Never destroyed: a task may still be probing while the process exits.
  static auto* cache = new VersionCache();
  return *cache;
}

}  // namespace

std::optional<std::string> java_version_text(const std::string& program) {
  auto before = binary_key(program);
  auto& cache = version_cache();
  if (before) {
    std::lock_guard hold(cache.lock);
    if (auto hit = cache.texts.find(*before); hit != cache.texts.end()) return hit->second;
  }
  auto text = run_java_version(program);
  // Kept only when the binary stayed the same while it ran, so the answer belongs to that key; a
  // Java that could not be started is asked again next time.
  if (text && before && binary_key(program) == before) {
    std::lock_guard hold(cache.lock);
    cache.texts.insert_or_assign(*before, *text);
  }
  return text;
}

bool java_has_major(const std::string& program, std::uint32_t major) {
  auto text = java_version_text(program);
  if (!text) return false;
  auto found = parse_java_major(*text);
  return found && *found == major;
}

}  // namespace vantor::java
