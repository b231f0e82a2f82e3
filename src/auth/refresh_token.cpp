#include "auth/refresh_token.hpp"

namespace vantor::auth {

Result<keyring::Entry> refresh_token_entry() { return keyring::Entry::open(std::string(kRefreshTokenAccount)); }

std::optional<std::string> load_refresh_token() { return keyring::read_text(kRefreshTokenAccount); }

Status store_refresh_token(std::string_view token) {
  auto entry = VTRY(refresh_token_entry());
  auto stored = entry.write(token);
  if (!stored) return error("store refresh token: {}", stored.error().text);
  return {};
}

void delete_refresh_token() { keyring::delete_entry(kRefreshTokenAccount); }

}  // namespace vantor::auth
