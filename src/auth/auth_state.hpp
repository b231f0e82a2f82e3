#pragma once
// The managed state of the Microsoft sign-in: the device code of the sign-in in progress, if any.
//
// Besides the code it keeps a generation number that only a sign-out and the removal of all data
// advance. Work that began before such a reset (a poll waiting for Microsoft's answer, a token
// refresh) compares generations before it writes anything back, so a token never reappears in the
// keyring after the player has signed out. Starting a new sign-in does not advance it.
//
// The state's mutex guards the code and the generation only and is never held across a network or
// keyring call. Writes of the refresh-token entry are ordered by a second lock, `token_writes()`,
// under which a writer checks the generation and then writes, so no reset can slip in between.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace vantor::auth {

class AuthState {
 public:
  struct Pending {
    std::string device_code;
    std::uint64_t generation = 0;
  };

  // A copy of the code in progress and the generation it belongs to; none when no sign-in is in progress.
  std::optional<Pending> pending() const;

  std::uint64_t generation() const;

  void replace_device_code(std::string device_code);
  void clear_device_code();

  // Clears the code unless a reset happened after `generation` was read; false when one did.
  bool clear_device_code_if_current(std::uint64_t generation);

  // Sign-out and removal of all data: clears the code and starts a new generation.
  void reset();

  std::mutex& token_writes() { return token_writes_; }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> device_code_;
  std::uint64_t generation_ = 0;
  std::mutex token_writes_;
};

}  // namespace vantor::auth
