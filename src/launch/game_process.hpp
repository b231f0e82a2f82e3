#pragma once
// Starting, waiting for and stopping game processes, and reading their output tails.

#include "launch/launch_spec.hpp"
#include "launch/launch_state.hpp"
#include "lib/command.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::launch {

struct LaunchHandle {
  std::uint64_t id = 0;
  std::uint32_t pid = 0;
};

// Starts the game with its output on two pumps; "spawn {}: {}" when it cannot be started (then no
// id is taken and no tail or log is made).
Result<LaunchHandle> launch_spawn(LaunchState& state, EventSink& events, const LaunchSpecDto& spec);

// The exit code once the game has ended; -1 for an unknown id or an end without exit code. Polls
// every 250 ms on the runtime's blocking pool. "wait: {}", "join wait: {}".
Result<std::int64_t> launch_wait(LaunchState& state, std::uint64_t id);

// SIGKILL to a running game; nothing for an unknown id. "kill: {}".
Status launch_kill(LaunchState& state, std::uint64_t id);

// The kept lines, oldest first; none for an unknown id.
std::vector<std::string> launch_log_tail(LaunchState& state, std::uint64_t id);

}  // namespace vantor::launch
