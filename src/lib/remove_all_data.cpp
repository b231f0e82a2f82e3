#include "lib/remove_all_data.hpp"

#include "auth/auth_state.hpp"
#include "auth/sign_in.hpp"
#include "lib/app_dirs.hpp"
#include "lib/session_commands.hpp"

#include <filesystem>
#include <system_error>

namespace vantor {

Result<Reply> remove_all_data_command(const json&, CommandContext& ctx) {
  // The refresh token and the sign-in in progress; a poll or refresh under way writes nothing back.
  auth::forget_sign_in(ctx.states.get<auth::AuthState>());
  delete_sessions();
  auto dir = VTRY(app_data_dir());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return error("remove data: {}", os_error_text(ec));
  return Reply(nullptr);
}

}  // namespace vantor
