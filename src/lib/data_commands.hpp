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

// The checks of open_external without starting anything: null when the address may be opened,
// else the rejection text.
std::optional<std::string> open_external_refusal(const std::string& url);

}  // namespace vantor
