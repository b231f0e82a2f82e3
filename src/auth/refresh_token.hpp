#pragma once
// The Microsoft refresh token in the keyring (account "microsoft-refresh-token", plain UTF-8 text).

#include "lib/keyring.hpp"
#include "lib/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vantor::auth {

inline constexpr std::string_view kRefreshTokenAccount = "microsoft-refresh-token";

// "keychain unavailable: {}" when the entry cannot be opened.
Result<keyring::Entry> refresh_token_entry();

// Every failure counts as no token.
std::optional<std::string> load_refresh_token();

// "keychain unavailable: {}" or "store refresh token: {}".
Status store_refresh_token(std::string_view token);

// Failures, a missing item included, are ignored.
void delete_refresh_token();

}  // namespace vantor::auth
