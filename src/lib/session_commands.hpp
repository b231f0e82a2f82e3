#pragma once
// Session tokens of linked servers: one keyring entry (account "vantor-sessions") holding the
// SessionMap, origin to token, as one compact JSON object; and the commands vantor_session_get,
// vantor_session_set and vantor_session_clear.

#include "lib/command.hpp"
#include "lib/keyring.hpp"

#include <map>
#include <string>
#include <string_view>

namespace vantor {

inline constexpr std::string_view kSessionsAccount = "vantor-sessions";

using SessionMap = std::map<std::string, std::string>;

// "keychain unavailable: {}" when the entry cannot be opened.
Result<keyring::Entry> sessions_entry();

// Failures, a missing item included, are ignored.
void delete_sessions();

Result<Reply> vantor_session_get_command(const json& args, CommandContext& ctx);
Result<Reply> vantor_session_set_command(const json& args, CommandContext& ctx);
Result<Reply> vantor_session_clear_command(const json& args, CommandContext& ctx);

}  // namespace vantor
