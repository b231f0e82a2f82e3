#include "java/java_probe.hpp"

#include "lib/app_dirs.hpp"
#include "lib/spawn_attributes.hpp"
#include "lib/unique_fd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

extern char** environ;

namespace vantor::java {

std::optional<std::string> run_java_version(const std::string& program) {
  if (program.empty()) return std::nullopt;
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd out_read(out_pipe[0]);
  UniqueFd out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd err_read(err_pipe[0]);
  UniqueFd err_write(err_pipe[1]);

  SpawnActions files;
  posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&files.actions, err_write.get(), 2);
  SpawnAttr attr;
  std::string argument = "-version";
  std::vector<char*> argv{const_cast<char*>(program.c_str()), argument.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), &files.actions, &attr.attr, argv.data(), environ) != 0) return std::nullopt;
  out_write.reset();
  err_write.reset();

  std::string output;
  std::string errors;
  pollfd fds[2] = {{out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0}};
  int open_streams = 2;
  char buffer[8192];
  while (open_streams > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open_streams;
        continue;
      }
      (i == 0 ? output : errors).append(buffer, static_cast<std::size_t>(n));
    }
  }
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

bool java_has_major(const std::string& program, std::uint32_t major) {
  auto text = run_java_version(program);
  if (!text) return false;
  auto found = parse_java_major(*text);
  return found && *found == major;
}

}  // namespace vantor::java
