#pragma once
// The sign-in commands: auth_device_start, auth_device_poll and auth_acquire_access_token (tasks),
// auth_has_token and auth_sign_out (main thread).

#include "lib/command.hpp"

#include <span>
#include <string_view>

namespace vantor::auth {

// Sent while auth_device_poll or auth_acquire_access_token waits on the keyring's unlock prompt:
// {"shown": true} once it is up, {"shown": false} once it has gone, whatever the answer.
inline constexpr std::string_view kUnlockPromptEvent = "keyring:unlock-prompt";

std::span<const CommandEntry> auth_commands();

}  // namespace vantor::auth
