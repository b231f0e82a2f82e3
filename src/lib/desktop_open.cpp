#include "lib/desktop_open.hpp"

#include "lib/app_dirs.hpp"

#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <memory>

extern char** environ;

namespace vantor {

namespace {

struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { posix_spawnattr_init(&attr); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

}  // namespace

Status spawn_xdg_open(const std::string& target) {
  SpawnAttr spawn;
  sigset_t defaults;
  sigemptyset(&defaults);
  // The launcher ignores SIGPIPE; a child must get the default back.
  sigaddset(&defaults, SIGPIPE);
  sigset_t mask;
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&spawn.attr, &defaults);
  posix_spawnattr_setsigmask(&spawn.attr, &mask);
  posix_spawnattr_setflags(&spawn.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, &spawn.attr, argv, environ);
  if (rc != 0) return error_text(os_error_text(rc));
  // GLib's child watch waits for exactly this pid.
  g_child_watch_add(pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
  return {};
}

Status open_in_file_manager(const std::string& path) {
  auto started = spawn_xdg_open(path);
  if (!started) return error("open file manager: {}", started.error().text);
  return {};
}

}  // namespace vantor
