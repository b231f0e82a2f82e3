#include "launch/launch_log_buffer.hpp"

namespace vantor::launch {

void LaunchLogBuffer::push_all(const std::vector<std::string>& lines) {
  std::lock_guard lock(mutex_);
  for (const auto& line : lines) {
    if (lines_.size() >= kCapacity) lines_.pop_front();
    lines_.push_back(line);
  }
}

std::vector<std::string> LaunchLogBuffer::snapshot() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

}  // namespace vantor::launch
