#include "launch/game_process.hpp"

#include "launch/output_pump.hpp"
#include "lib/contained_dir.hpp"
#include "lib/handles.hpp"
#include "lib/launch_places.hpp"
#include "lib/spawn_attributes.hpp"
#include "lib/task_runtime.hpp"
#include "lib/text.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace vantor::launch {

namespace {

constexpr std::chrono::milliseconds kPollInterval{250};
constexpr int kPipeBytes = 1024 * 1024;

// Close-on-exec, so no other child the launcher starts (another game, xdg-open) inherits an end
// and keeps this game's stream open after the game has closed it.
int open_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return 0;
}

UniqueFd open_pidfd(pid_t pid) {
  // Not reaped yet, so the id cannot have been reused: the descriptor names our child.
  long fd = syscall(SYS_pidfd_open, pid, 0);
  return UniqueFd(fd < 0 ? -1 : static_cast<int>(fd));
}

void sleep_poll_interval() { std::this_thread::sleep_for(kPollInterval); }

Result<std::int64_t> poll_until_ended(LaunchState& state, std::uint64_t id) {
  for (;;) {
    {
      std::lock_guard lock(state.children_mutex);
      auto it = state.children.find(id);
      if (it == state.children.end()) return std::int64_t{-1};
      int status = 0;
      // Only this pid is collected: other children of the launcher are reaped by their own owners.
      pid_t ended = ::waitpid(it->second.pid, &status, WNOHANG);
      if (ended < 0 && errno != EINTR) {
        int e = errno;
        state.children.erase(it);
        return error("wait: {}", os_error_text(e));
      }
      if (ended == it->second.pid) {
        state.children.erase(it);
        return WIFEXITED(status) ? std::int64_t{WEXITSTATUS(status)} : std::int64_t{-1};
      }
    }
    sleep_poll_interval();
  }
}

}  // namespace

Result<LaunchHandle> launch_spawn(LaunchState& state, EventSink& events, const LaunchSpecDto& spec) {
  auto failed = [&](int errnum) { return error("spawn {}: {}", spec.java_path, os_error_text(errnum)); };
  VCHECK(check_java_program(spec.java_path));
  VCHECK(check_game_dir(spec.game_dir));
  // Opened once: the game runs in it and its log is made beneath it, whatever is put in its place
  // meanwhile.
  auto game_dir = ContainedDir::open(std::filesystem::path(spec.game_dir));
  if (!game_dir) return error("spawn {}: {}", spec.java_path, game_dir.error().text);

  UniqueFd out_read, out_write, err_read, err_write;
  if (int e = open_pipe(out_read, out_write)) return failed(e);
  if (int e = open_pipe(err_read, err_write)) return failed(e);
  // Room for a burst while a pump hands on its last read, so a game printing flat out is not held
  // up on its pipe; where the system allows less, the pipe keeps its size.
  for (int fd : {out_write.get(), err_write.get()}) (void)::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);

  SpawnActions files;
  posix_spawn_file_actions_addfchdir_np(&files.actions, game_dir->fd());
  posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, out_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&files.actions, err_write.get(), STDERR_FILENO);
  SpawnAttr attributes;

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
  out_write.reset();
  err_write.reset();
  if (rc != 0) return failed(rc);
  UniqueFd pidfd = open_pidfd(pid);

  std::uint64_t id = state.next_id.fetch_add(1);
  auto tail = std::make_shared<LaunchLogBuffer>();
  {
    std::lock_guard lock(state.log_tails_mutex);
    state.log_tails.emplace(id, tail);
  }
  auto log = GameLogFile::open(*game_dir);
  auto lane = launch_log_lane(id);
  start_pump(out_read.release(), PumpTarget{id, "stdout", tail, log, &events, lane});
  start_pump(err_read.release(), PumpTarget{id, "stderr", tail, log, &events, lane});
  {
    std::lock_guard lock(state.children_mutex);
    state.children.emplace(id, ChildProcess{pid, std::move(pidfd)});
  }
  return LaunchHandle{id, static_cast<std::uint32_t>(pid)};
}

Result<std::int64_t> launch_wait(LaunchState& state, std::uint64_t id) {
  // The whole poll loop, its sleeps included, is one job on the blocking pool: one hand-over per
  // wait, not one per tick.
  auto polled = TaskRuntime::instance().spawn_blocking([&state, id] { return poll_until_ended(state, id); });
  auto answer = join_blocking(polled);
  if (!answer) return error("join wait: {}", answer.error().text);
  return std::move(answer).value();
}

Status launch_kill(LaunchState& state, std::uint64_t id) {
  std::lock_guard lock(state.children_mutex);
  auto it = state.children.find(id);
  if (it == state.children.end()) return {};
  const ChildProcess& child = it->second;
  // An ended but uncollected process is still there to be signalled, so that is no error.
  long rc = child.pidfd ? syscall(SYS_pidfd_send_signal, child.pidfd.get(), SIGKILL, nullptr, 0)
                        : ::kill(child.pid, SIGKILL);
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
