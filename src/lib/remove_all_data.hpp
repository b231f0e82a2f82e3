#pragma once
// remove_all_data: forgets the sign-in, every server session and the whole app data directory.

#include "lib/command.hpp"

namespace vantor {

Result<Reply> remove_all_data_command(const json& args, CommandContext& ctx);

}  // namespace vantor
