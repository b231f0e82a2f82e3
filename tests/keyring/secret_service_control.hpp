#pragma once
// Test-side control of the harness's Secret Service (gnome-keyring): locking and unlocking the login
// keyring without any prompt, and a stand-in service that never answers.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::test {

// Locks the default collection (the Secret Service's Lock call; gnome-keyring locks without a prompt).
void lock_default_keyring();

// Unlocks it again with the harness's password through gnome-keyring's own unlock call, which needs
// no prompt either.
void unlock_default_keyring();

// The text an outside client (secret-tool) finds under the launcher's two attributes for `account`;
// none when it finds no item.
std::optional<std::string> secret_tool_lookup(std::string_view account);

// Claims the Secret Service's bus name on a connection of its own and never answers a call, until
// destroyed. Only on a bus where nothing else owns that name.
class SilentSecretService {
 public:
  SilentSecretService();
  ~SilentSecretService();
  SilentSecretService(const SilentSecretService&) = delete;
  SilentSecretService& operator=(const SilentSecretService&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vantor::test
