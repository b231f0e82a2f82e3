#pragma once
// Handing a path or an address to the desktop through `xdg-open`.

#include "lib/result.hpp"

#include <string>

namespace vantor {

// Starts "xdg-open" (from the executable search path) with `target` as its one argument, with the
// launcher's own standard streams. Not waited for: the child is reaped by its own pid when it ends,
// never by a process-wide reaper, so the game's exit status stays for launch_wait. Fails only when
// the program cannot be started; the error is the cause alone.
Status spawn_xdg_open(const std::string& target);

// "open file manager: {}" when it cannot be started.
Status open_in_file_manager(const std::string& path);

}  // namespace vantor
