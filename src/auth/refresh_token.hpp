#pragma once
// The Microsoft refresh token in the keyring (account "microsoft-refresh-token", plain UTF-8 text).

#include "lib/keyring.hpp"
#include "lib/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vantor::auth {

inline constexpr std::string_view kRefreshTokenAccount = "microsoft-refresh-token";

// "keychain unavailable: {}" when the entry cannot be opened. With Unlock::ask a locked keyring
// brings up its unlock prompt (never on the main thread).
Result<keyring::Entry> refresh_token_entry(keyring::Unlock unlock = keyring::Unlock::never,
                                           const keyring::PromptWatch& on_prompt = {});

// Every failure counts as no token.
std::optional<std::string> load_refresh_token();

// Whether a token is stored, also in a locked keyring; never prompts, every failure is false.
bool has_refresh_token();

// "keychain unavailable: {}" or "store refresh token: {}". A locked keyring is asked to unlock.
Status store_refresh_token(std::string_view token);
// "store refresh token: {}" into an entry already open.
Status store_refresh_token(const keyring::Entry& entry, std::string_view token);

// Failures, a missing item included, are ignored.
void delete_refresh_token();

}  // namespace vantor::auth
