#pragma once
// The game-process commands: launch_spawn, launch_kill and launch_log_tail (main thread) and
// launch_wait (task).

#include "lib/command.hpp"

namespace vantor::launch {

Result<Reply> launch_spawn_command(const json& args, CommandContext& ctx);
Result<Reply> launch_wait_command(const json& args, CommandContext& ctx);
Result<Reply> launch_kill_command(const json& args, CommandContext& ctx);
Result<Reply> launch_log_tail_command(const json& args, CommandContext& ctx);

}  // namespace vantor::launch
