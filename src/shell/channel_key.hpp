#pragma once
// The command channel's per-process key: drawn once when the application builder is made, put into
// the page's bridge script, and required on every call.

#include <string>
#include <string_view>

namespace vantor::shell {

// 32 random bytes as lower-case hex.
std::string draw_channel_key();

// Compares without an early exit, so timing does not tell how much of a guess was right.
bool channel_key_matches(std::string_view expected, std::string_view given);

}  // namespace vantor::shell
