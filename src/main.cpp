#include "app/command_line.hpp"
#include "app/run.hpp"

#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#if VANTOR_SANITIZE_ADDRESS
#include <sanitizer/lsan_interface.h>

// The launcher ends with _exit, which runs no exit handlers, LeakSanitizer's check among them: a
// sanitizer build links every _exit of the program to this one (cmake/Sanitizers.cmake).
extern "C" [[noreturn]] void __real__exit(int status);
extern "C" [[noreturn]] void __wrap__exit(int status) {
  __lsan_do_leak_check();
  __real__exit(status);
}
#endif

int main(int argc, char** argv) {
  // Answered before GTK or the session bus is touched: they work without a display and never
  // reach a launcher that is already running.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (auto answer = vantor::answer_command_line(args)) {
    std::fputs(answer->out.c_str(), stdout);
    std::fputs(answer->err.c_str(), stderr);
    return std::fflush(stdout) == 0 ? answer->status : 1;
  }
  // A closed pipe is an error to handle where it happens, not a reason to die.
  std::signal(SIGPIPE, SIG_IGN);
  // Every thread that allocates would otherwise get a heap of its own (a game's two output pumps,
  // the task runtime's workers), each keeping what it once held; two heaps serve the launcher.
  mallopt(M_ARENA_MAX, 2);
  vantor::run();
}
