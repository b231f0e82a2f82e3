#pragma once
// The data directory's files and the small desktop commands of the shell.

#include "lib/command.hpp"

#include <optional>
#include <string>

namespace vantor {

Result<Reply> settings_read_command(const json& args, CommandContext& ctx);
Result<Reply> settings_write_command(const json& args, CommandContext& ctx);
Result<Reply> library_read_command(const json& args, CommandContext& ctx);
Result<Reply> library_write_command(const json& args, CommandContext& ctx);
Result<Reply> reveal_data_dir_command(const json& args, CommandContext& ctx);
Result<Reply> open_external_command(const json& args, CommandContext& ctx);

}  // namespace vantor
