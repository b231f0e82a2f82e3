#include "app/run.hpp"

#include <malloc.h>

#include <csignal>

int main() {
  // A closed pipe is an error to handle where it happens, not a reason to die.
  std::signal(SIGPIPE, SIG_IGN);
  // Every thread that allocates would otherwise get a heap of its own (a game's two output pumps,
  // the task runtime's workers), each keeping what it once held; two heaps serve the launcher.
  mallopt(M_ARENA_MAX, 2);
  vantor::run();
}
