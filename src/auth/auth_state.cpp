#include "auth/auth_state.hpp"

namespace vantor::auth {

std::optional<AuthState::Pending> AuthState::pending() const {
  std::lock_guard lock(mutex_);
  if (!device_code_) return std::nullopt;
  return Pending{*device_code_, generation_};
}

std::uint64_t AuthState::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

void AuthState::replace_device_code(std::string device_code) {
  std::lock_guard lock(mutex_);
  device_code_ = std::move(device_code);
}

void AuthState::clear_device_code() {
  std::lock_guard lock(mutex_);
  device_code_.reset();
}

bool AuthState::clear_device_code_if_current(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (generation_ != generation) return false;
  device_code_.reset();
  return true;
}

void AuthState::reset() {
  std::lock_guard lock(mutex_);
  device_code_.reset();
  ++generation_;
}

}  // namespace vantor::auth
