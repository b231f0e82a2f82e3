#include "java/java_probe.hpp"

#include "java/find_java.hpp"
#include "lib/file_io.hpp"
#include "lib/handles.hpp"
#include "lib/spawn_attributes.hpp"
#include "lib/text.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

extern char** environ;

namespace vantor::java {

namespace {

using Clock = std::chrono::steady_clock;

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

// Reaps the child once it has ended; true when it has.
bool reaped(pid_t pid, int& status) {
  for (;;) {
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return true;
    if (got < 0 && errno == EINTR) continue;
    return got < 0;  // ECHILD: nothing left to wait for
  }
}

}  // namespace

JavaProbe probe_java_version(const std::string& program, const ProbeBounds& bounds) {
  JavaProbe probe;
  if (program.empty()) return probe;
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return probe;
  UniqueFd err_read(err_pipe[0]);
  UniqueFd err_write(err_pipe[1]);

  SpawnActions files;
  posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  // Only the standard error carries the version; standard output is let go unread.
  posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, err_write.get(), 2);
  SpawnAttr attr;
  // A group of its own: a wrapper script's children go with it when it has to be stopped.
  short flags = 0;
  posix_spawnattr_getflags(&attr.attr, &flags);
  posix_spawnattr_setflags(&attr.attr, static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
  posix_spawnattr_setpgroup(&attr.attr, 0);
  std::string argument = "-version";
  std::vector<char*> argv{const_cast<char*>(program.c_str()), argument.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), &files.actions, &attr.attr, argv.data(), environ) != 0) return probe;
  err_write.reset();
  (void)::fcntl(err_read.get(), F_SETFL, ::fcntl(err_read.get(), F_GETFL) | O_NONBLOCK);
  UniqueFd pidfd(open_pidfd(pid));

  // The read comes first and a wrapper's child may keep the pipe open after the Java ended, so the
  // deadline bounds the reading and the waiting together.
  const auto deadline = Clock::now() + bounds.time_limit;
  std::string errors;
  bool pipe_open = true;
  bool ended = false;
  int status = 0;
  for (;;) {
    if (!ended) ended = reaped(pid, status);
    if (ended && !pipe_open) break;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      probe.end = ProbeEnd::timed_out;
      break;
    }
    pollfd watched[2];
    nfds_t count = 0;
    if (pipe_open) watched[count++] = {err_read.get(), POLLIN, 0};
    if (!ended && pidfd) watched[count++] = {pidfd.get(), POLLIN, 0};
    // Without a process descriptor (an old kernel) the end is looked for now and then.
    int wait_ms = static_cast<int>(std::min<long long>(left, (!ended && !pidfd) ? 20 : left));
    int ready = count > 0 ? ::poll(watched, count, wait_ms) : ::poll(nullptr, 0, wait_ms);
    if (ready < 0 && errno != EINTR) {
      probe.end = ProbeEnd::timed_out;
      break;
    }
    if (!pipe_open) continue;
    char buffer[16384];
    ssize_t n = ::read(err_read.get(), buffer, sizeof buffer);
    if (n == 0) {
      pipe_open = false;
      err_read.reset();
    } else if (n > 0) {
      if (static_cast<std::size_t>(n) > bounds.max_bytes - errors.size()) {
        probe.end = ProbeEnd::flooded;
        break;
      }
      errors.append(buffer, static_cast<std::size_t>(n));
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      pipe_open = false;
      err_read.reset();
    }
  }
  if (probe.end != ProbeEnd::answered) {
    // The whole group, the wrapper's children with it; then the Java itself is collected.
    (void)::kill(-pid, SIGKILL);
    if (!ended) (void)::kill(pid, SIGKILL);  // it may have left the group; once collected its id is not ours
    while (!ended) {
      pid_t got = ::waitpid(pid, &status, 0);
      ended = got == pid || (got < 0 && errno != EINTR);
    }
    return probe;
  }
  bool success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (success || !errors.empty()) probe.text = to_valid_utf8(errors);
  return probe;
}

std::string unusable_text(const std::string& program, const JavaProbe& probe, const ProbeBounds& bounds) {
  if (probe.end == ProbeEnd::timed_out) {
    auto seconds = std::chrono::duration<double>(bounds.time_limit).count();
    return fmt::format("{} did not answer \u201c-version\u201d within {:g} s, so it was stopped", program, seconds);
  }
  return fmt::format("{} printed more than {} for \u201c-version\u201d, so it was stopped", program,
                     size_limit_text(bounds.max_bytes));
}

std::optional<std::string> run_java_version(const std::string& program, const ProbeBounds& bounds) {
  return probe_java_version(program, bounds).text;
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

Result<std::optional<std::string>> java_version_text(const std::string& program, const ProbeBounds& bounds) {
  auto before = binary_key(program);
  auto& cache = version_cache();
  if (before) {
    std::lock_guard hold(cache.lock);
    if (auto hit = cache.texts.find(*before); hit != cache.texts.end()) return std::optional<std::string>{hit->second};
  }
  auto probe = probe_java_version(program, bounds);
  // Past a bound nothing is kept: the next launch asks again.
  if (probe.end != ProbeEnd::answered) return error_text(unusable_text(program, probe, bounds));
  // Kept only when the binary stayed the same while it ran, so the answer belongs to that key; a
  // Java that could not be started is asked again next time.
  if (probe.text && before && binary_key(program) == before) {
    std::lock_guard hold(cache.lock);
    cache.texts.insert_or_assign(*before, *probe.text);
  }
  return std::move(probe.text);
}

Result<bool> java_reports_major(const std::string& program, std::uint32_t major, const ProbeBounds& bounds) {
  auto text = VTRY(java_version_text(program, bounds));
  if (!text) return false;
  auto found = parse_java_major(*text);
  return found && *found == major;
}

bool java_has_major(const std::string& program, std::uint32_t major, const ProbeBounds& bounds) {
  auto reports = java_reports_major(program, major, bounds);
  return reports.ok() && *reports;
}

}  // namespace vantor::java
