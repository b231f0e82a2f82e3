#pragma once
// The synchronous commands on an instance directory.

#include "lib/command.hpp"

namespace vantor::instance {

Result<Reply> instance_dir_command(const json& args, CommandContext& ctx);
Result<Reply> instance_list_command(const json& args, CommandContext& ctx);
Result<Reply> instance_remove_command(const json& args, CommandContext& ctx);
Result<Reply> instance_delete_command(const json& args, CommandContext& ctx);
Result<Reply> instance_clear_cache_command(const json& args, CommandContext& ctx);
Result<Reply> reveal_instance_dir_command(const json& args, CommandContext& ctx);

}  // namespace vantor::instance
