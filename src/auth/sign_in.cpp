#include "auth/sign_in.hpp"

#include "auth/identity_request.hpp"
#include "lib/http_client.hpp"
#include "auth/oauth_records.hpp"
#include "auth/refresh_token.hpp"

#include <mutex>
#include <optional>

namespace vantor::auth {

namespace {

constexpr std::size_t kDescriptionLimit = 280;

Reply no_sign_in_in_progress() { return device_poll_result("error", kNoSignInInProgress); }

// " — error: description", " — error" or nothing, from a refused device authorization's body.
std::string refusal_detail(std::string_view body) {
  auto refusal = parse_oauth_error(body);
  if (!refusal || !refusal->error) return {};
  if (refusal->error_description) {
    return fmt::format(" — {}: {}", *refusal->error, first_characters(*refusal->error_description, kDescriptionLimit));
  }
  return fmt::format(" — {}", *refusal->error);
}

// Whether the entry still holds the token a refresh was made with: a sign-in that completed
// meanwhile stored a newer one, which the answer to the old one must not overwrite or delete.
bool still_holds(const keyring::Entry& entry, const std::string& token) { return keyring::read_text(entry) == token; }

}  // namespace

std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) {
      if (seen == count) break;
      ++seen;
    }
  }
  return std::string(text.substr(0, end));
}

Result<Reply> start_device_sign_in(AuthState& state, std::string_view base_url, const std::string& client_id,
                                   const std::string& scope) {
  auto response = VTRY(post_form(base_url, kDeviceCodePath, {{"client_id", client_id}, {"scope", scope}},
                                 "request device code", "read device code response"));
  if (!response.head.success()) {
    return error("Microsoft device-code request failed ({}){}", http::status_text(response.head.status),
                 refusal_detail(response.body));
  }
  auto parsed = parse_device_code_response(response.body);
  if (!parsed) return error("parse device code: {}", parsed.error().text);
  state.replace_device_code(parsed->device_code);
  return device_code_info(*parsed);
}

Result<Reply> poll_device_sign_in(AuthState& state, std::string_view base_url, const std::string& client_id,
                                  const keyring::PromptWatch& on_prompt) {
  auto pending = state.pending();
  if (!pending) return no_sign_in_in_progress();
  auto response = VTRY(post_form(base_url, kTokenPath,
                                 {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                  {"client_id", client_id},
                                  {"device_code", pending->device_code}},
                                 "poll token", "read token response"));
  // The status is not looked at: pending and refused polls come as errors with an `error` key.
  auto parsed = parse_token_response(response.body);
  if (!parsed) return error("parse token response: {}", parsed.error().text);
  // Signed out (or all data removed) while Microsoft was answering: this sign-in is over.
  if (state.generation() != pending->generation) return no_sign_in_in_progress();

  if (parsed->access_token && parsed->refresh_token) {
    // A locked keyring asks the player to unlock it, which may take a while: never under the lock
    // that a sign-out on the main thread takes. A refused unlock or write keeps the device code.
    auto entry = VTRY(refresh_token_entry(keyring::Unlock::ask, on_prompt));
    std::lock_guard writes(state.token_writes());
    if (state.generation() != pending->generation) return no_sign_in_in_progress();
    VCHECK(store_refresh_token(entry, *parsed->refresh_token));
    state.clear_device_code();
    return device_poll_result("complete");
  }
  if (parsed->access_token) return device_poll_result("error", kNoRefreshTokenMessage);
  if (!parsed->error) return device_poll_result("error", "unexpected token response");

  const std::string& code = *parsed->error;
  if (code == "authorization_pending") return device_poll_result("pending");
  if (code == "slow_down") return device_poll_result("slow_down");
  if (code == "authorization_declined" || code == "expired_token") {
    if (!state.clear_device_code_if_current(pending->generation)) return no_sign_in_in_progress();
    return device_poll_result(code == "expired_token" ? "expired" : "declined");
  }
  return device_poll_result("error", code);
}

Result<Reply> acquire_access_token(AuthState& state, std::string_view base_url, const std::string& client_id,
                                   const std::string& scope, const keyring::PromptWatch& on_prompt) {
  auto generation = state.generation();
  // One opening of the keyring serves the whole refresh: each costs several calls to the service.
  auto entry = refresh_token_entry(keyring::Unlock::ask, on_prompt);
  // The player kept the keyring locked: the token is still there, so this is no sign-out.
  if (!entry && keyring::unlock_refused(entry.error())) return entry.error();
  if (!entry) return Reply(nullptr);
  auto stored = keyring::read_text(*entry);
  if (!stored) return Reply(nullptr);
  auto response = VTRY(post_form(base_url, kTokenPath,
                                 {{"grant_type", "refresh_token"},
                                  {"client_id", client_id},
                                  {"refresh_token", *stored},
                                  {"scope", scope}},
                                 "refresh token", "read refresh response"));
  auto parsed = parse_token_response(response.body);
  if (!parsed) return error("parse refresh response: {}", parsed.error().text);

  if (parsed->access_token) {
    std::lock_guard writes(state.token_writes());
    // Signed out while the refresh was under way: the player is signed out, and stays so.
    if (state.generation() != generation) return Reply(nullptr);
    // Rotation; a refused store keeps the old token, which Microsoft may still accept.
    if (parsed->refresh_token && still_holds(*entry, *stored)) (void)entry->write(*parsed->refresh_token);
    return Reply(*parsed->access_token);
  }
  if (parsed->error == "invalid_grant") {
    std::lock_guard writes(state.token_writes());
    if (state.generation() == generation) {
      if (still_holds(*entry, *stored)) (void)entry->remove();
    }
    return Reply(nullptr);
  }
  return error("token refresh failed ({})", http::status_text(response.head.status));
}

void forget_sign_in(AuthState& state) {
  std::lock_guard writes(state.token_writes());
  delete_refresh_token();
  state.reset();
}

}  // namespace vantor::auth
