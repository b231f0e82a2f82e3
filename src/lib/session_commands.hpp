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

// A text that is not a JSON object whose values are all texts is an empty map; of a key given
// twice the later value counts.
SessionMap parse_sessions(std::string_view text);

// "keychain unavailable: {}" when the entry cannot be opened.
Result<keyring::Entry> sessions_entry();

// Every failure counts as an empty map.
SessionMap load_sessions();

// "serialize sessions: {}", "keychain unavailable: {}", "store vantor session: {}".
Status save_sessions(const SessionMap& sessions);

// Failures, a missing item included, are ignored.
void delete_sessions();

Result<Reply> vantor_session_get_command(const json& args, CommandContext& ctx);
Result<Reply> vantor_session_set_command(const json& args, CommandContext& ctx);
Result<Reply> vantor_session_clear_command(const json& args, CommandContext& ctx);

}  // namespace vantor
