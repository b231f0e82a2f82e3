#pragma once
// The sign-in commands: auth_device_start, auth_device_poll and auth_acquire_access_token (tasks),
// auth_has_token and auth_sign_out (main thread).

#include "lib/command.hpp"

namespace vantor::auth {

Result<Reply> auth_device_start_command(const json& args, CommandContext& ctx);
Result<Reply> auth_device_poll_command(const json& args, CommandContext& ctx);
Result<Reply> auth_acquire_access_token_command(const json& args, CommandContext& ctx);
Result<Reply> auth_has_token_command(const json& args, CommandContext& ctx);
Result<Reply> auth_sign_out_command(const json& args, CommandContext& ctx);

}  // namespace vantor::auth
