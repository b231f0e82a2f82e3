#include "auth/refresh_token.hpp"

namespace vantor::auth {

Result<keyring::Entry> refresh_token_entry(keyring::Unlock unlock, const keyring::PromptWatch& on_prompt) {
  return keyring::Entry::open(std::string(kRefreshTokenAccount), unlock, on_prompt);
}

std::optional<std::string> load_refresh_token() { return keyring::read_text(kRefreshTokenAccount); }

bool has_refresh_token() { return keyring::holds_text(kRefreshTokenAccount); }

Status store_refresh_token(std::string_view token) {
  auto entry = VTRY(refresh_token_entry(keyring::Unlock::ask));
  return store_refresh_token(entry, token);
}

Status store_refresh_token(const keyring::Entry& entry, std::string_view token) {
  auto stored = entry.write(token);
  if (!stored) return error("store refresh token: {}", stored.error().text);
  return {};
}

void delete_refresh_token() { keyring::delete_entry(kRefreshTokenAccount); }

}  // namespace vantor::auth
