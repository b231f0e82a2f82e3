#include "auth/auth_commands.hpp"

#include "auth/auth_state.hpp"
#include "auth/refresh_token.hpp"
#include "auth/sign_in.hpp"
#include "lib/args.hpp"
#include "vantor/build_settings.hpp"

#include <array>

namespace vantor::auth {

namespace {

// The page hears when the keyring's unlock prompt comes up and when it goes, so a screen waiting
// on it can say that the keyring is asking.
keyring::PromptWatch tell_the_page(EventSink& events) {
  return [&events](bool shown) { events.emit(kUnlockPromptEvent, Reply(json{{"shown", shown}})); };
}

Result<Reply> auth_device_start_command(const json& args, CommandContext& ctx) {
  auto client_id = VTRY(arg<std::string>(args, "auth_device_start", "clientId"));
  auto scope = VTRY(arg<std::string>(args, "auth_device_start", "scope"));
  return start_device_sign_in(ctx.states.get<AuthState>(), settings::kMicrosoftIdentityBaseUrl, client_id, scope);
}

Result<Reply> auth_device_poll_command(const json& args, CommandContext& ctx) {
  auto client_id = VTRY(arg<std::string>(args, "auth_device_poll", "clientId"));
  return poll_device_sign_in(ctx.states.get<AuthState>(), settings::kMicrosoftIdentityBaseUrl, client_id,
                             tell_the_page(ctx.events));
}

Result<Reply> auth_acquire_access_token_command(const json& args, CommandContext& ctx) {
  auto client_id = VTRY(arg<std::string>(args, "auth_acquire_access_token", "clientId"));
  auto scope = VTRY(arg<std::string>(args, "auth_acquire_access_token", "scope"));
  return acquire_access_token(ctx.states.get<AuthState>(), settings::kMicrosoftIdentityBaseUrl, client_id, scope,
                              tell_the_page(ctx.events));
}

// A locked keyring still tells whether the item is there; the secret waits for a command that may ask
// to unlock it.
Result<Reply> auth_has_token_command(const json&, CommandContext&) { return Reply(has_refresh_token()); }

Result<Reply> auth_sign_out_command(const json&, CommandContext& ctx) {
  forget_sign_in(ctx.states.get<AuthState>());
  return Reply(nullptr);
}

using K = CommandKind;

constexpr auto kCommands = std::to_array<CommandEntry>({
    {"auth_acquire_access_token", K::task, &auth_acquire_access_token_command},
    {"auth_device_start", K::task, &auth_device_start_command},
    {"auth_device_poll", K::task, &auth_device_poll_command},
    {"auth_has_token", K::main, &auth_has_token_command},
    {"auth_sign_out", K::main, &auth_sign_out_command},
});

}  // namespace

std::span<const CommandEntry> auth_commands() { return kCommands; }

}  // namespace vantor::auth
