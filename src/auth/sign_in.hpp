#pragma once
// The device-code sign-in, the refresh-token grant and signing out, against the identity platform at
// `base_url` (the commands pass the build setting; tests pass a stand-in's address).

#include "auth/auth_state.hpp"
#include "lib/json.hpp"
#include "lib/keyring.hpp"
#include "lib/result.hpp"

#include <string>
#include <string_view>

namespace vantor::auth {

inline constexpr std::string_view kNoSignInInProgress = "no sign-in in progress";
inline constexpr std::string_view kNoRefreshTokenMessage = "Microsoft returned no refresh token — is offline_access in the scope?";

// Starts a sign-in: answers DeviceCodeInfo and keeps the device code in the state.
Result<Reply> start_device_sign_in(AuthState& state, std::string_view base_url, const std::string& client_id,
                                   const std::string& scope);

// Polls the sign-in in progress once: answers DevicePollResult; on completion the refresh token is
// stored. `on_prompt` hears of the keyring's unlock prompt while it is up.
Result<Reply> poll_device_sign_in(AuthState& state, std::string_view base_url, const std::string& client_id,
                                  const keyring::PromptWatch& on_prompt = {});

// A fresh Microsoft access token from the stored refresh token, or null when there is none (or it
// was refused as invalid_grant, or the player signed out meanwhile).
Result<Reply> acquire_access_token(AuthState& state, std::string_view base_url, const std::string& client_id,
                                   const std::string& scope, const keyring::PromptWatch& on_prompt = {});

// Deletes the stored refresh token and clears the sign-in in progress; work under way writes nothing back.
void forget_sign_in(AuthState& state);

// The first `count` characters (Unicode scalar values) of valid UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count);

}  // namespace vantor::auth
