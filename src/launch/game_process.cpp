#include "launch/game_process.hpp"

#include "launch/output_pump.hpp"
#include "lib/app_dirs.hpp"
#include "lib/task_runtime.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace vantor::launch {

namespace {

class Pipe {
 public:
  Pipe() = default;
  ~Pipe() {
    close_read();
    close_write();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  // Close-on-exec, so no other child the launcher starts (another game, xdg-open) inherits an end
  // and keeps this game's stream open after the game has closed it.
  int open() { return pipe2(fds_, O_CLOEXEC) == 0 ? 0 : errno; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  int release_read() {
    int fd = fds_[0];
    fds_[0] = -1;
    return fd;
  }
  void close_read() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    fds_[0] = -1;
  }
  void close_write() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() { posix_spawnattr_init(&attr); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

int open_pidfd(pid_t pid) {
  // Not reaped yet, so the id cannot have been reused: the descriptor names our child.
  long fd = syscall(SYS_pidfd_open, pid, 0);
  return fd < 0 ? -1 : static_cast<int>(fd);
}

}  // namespace

Result<LaunchHandle> launch_spawn(LaunchState& state, EventSink& events, const LaunchSpecDto& spec) {
  auto failed = [&](int errnum) { return error("spawn {}: {}", spec.java_path, os_error_text(errnum)); };

  Pipe out;
  Pipe err;
  if (int e = out.open()) return failed(e);
  if (int e = err.open()) return failed(e);

  SpawnActions files;
  posix_spawn_file_actions_addchdir_np(&files.actions, spec.game_dir.c_str());
  posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, out.write_end(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&files.actions, err.write_end(), STDERR_FILENO);

  SpawnAttributes attributes;
  sigset_t defaults;
  sigemptyset(&defaults);
  // SIGPIPE back to default: the launcher ignores it, the game must not.
  sigaddset(&defaults, SIGPIPE);
  sigset_t mask;
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attributes.attr, &defaults);
  posix_spawnattr_setsigmask(&attributes.attr, &mask);
  posix_spawnattr_setflags(&attributes.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.reserve(spec.jvm_args.size() + spec.game_args.size() + 3);
  argv.push_back(const_cast<char*>(spec.java_path.c_str()));
  for (const auto& a : spec.jvm_args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(const_cast<char*>(spec.main_class.c_str()));
  for (const auto& a : spec.game_args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // posix_spawn rather than fork: the launcher's address space (GTK, WebKit, many threads) is never
  // duplicated, and a failed exec or chdir comes back as the error of this call.
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, spec.java_path.c_str(), &files.actions, &attributes.attr, argv.data(), environ);
  out.close_write();
  err.close_write();
  if (rc != 0) return failed(rc);
  int pidfd = open_pidfd(pid);

  std::uint64_t id = state.next_id.fetch_add(1);
  auto tail = std::make_shared<LaunchLogBuffer>();
  {
    std::lock_guard lock(state.log_tails_mutex);
    state.log_tails.emplace(id, tail);
  }
  auto log = GameLogFile::open(spec.game_dir);
  start_pump(out.release_read(), PumpTarget{id, "stdout", tail, log, &events});
  start_pump(err.release_read(), PumpTarget{id, "stderr", tail, log, &events});
  {
    std::lock_guard lock(state.children_mutex);
    state.children.emplace(id, ChildProcess(pid, pidfd));
  }
  return LaunchHandle{id, static_cast<std::uint32_t>(pid)};
}

void sleep_poll_interval() { std::this_thread::sleep_for(kPollInterval); }

Result<std::int64_t> launch_wait(LaunchState& state, std::uint64_t id) {
  for (;;) {
    {
      std::lock_guard lock(state.children_mutex);
      auto it = state.children.find(id);
      if (it == state.children.end()) return std::int64_t{-1};
      int status = 0;
      // Only this pid is collected: other children of the launcher are reaped by their own owners.
      pid_t ended = ::waitpid(it->second.pid(), &status, WNOHANG);
      if (ended < 0 && errno != EINTR) {
        int e = errno;
        state.children.erase(it);
        return error("wait: {}", os_error_text(e));
      }
      if (ended == it->second.pid()) {
        state.children.erase(it);
        return WIFEXITED(status) ? std::int64_t{WEXITSTATUS(status)} : std::int64_t{-1};
      }
    }
    auto waited = TaskRuntime::instance().spawn_blocking([] {
      sleep_poll_interval();
      return true;
    });
    bool done = false;
    std::string failure;
    if (!join_blocking(waited, &done, &failure)) return error("join wait: {}", failure);
  }
}

Status launch_kill(LaunchState& state, std::uint64_t id) {
  std::lock_guard lock(state.children_mutex);
  auto it = state.children.find(id);
  if (it == state.children.end()) return {};
  const ChildProcess& child = it->second;
  // An ended but uncollected process is still there to be signalled, so that is no error.
  long rc = child.pidfd() >= 0 ? syscall(SYS_pidfd_send_signal, child.pidfd(), SIGKILL, nullptr, 0)
                               : ::kill(child.pid(), SIGKILL);
  if (rc != 0) return error("kill: {}", os_error_text(errno));
  return {};
}

std::vector<std::string> launch_log_tail(LaunchState& state, std::uint64_t id) {
  std::lock_guard lock(state.log_tails_mutex);
  auto it = state.log_tails.find(id);
  if (it == state.log_tails.end()) return {};
  return it->second->snapshot();
}

}  // namespace vantor::launch
