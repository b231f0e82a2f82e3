#include "launch/launch_log_buffer.hpp"

#include <algorithm>

namespace vantor::launch {

void LaunchLogBuffer::push_all(std::span<const std::string_view> lines) {
  std::lock_guard lock(mutex_);
  for (auto line : lines) {
    std::string reused;
    while (!lines_.empty() && (lines_.size() >= kCapacity || bytes_ + line.size() > kMaxBytes)) {
      bytes_ -= lines_.front().capacity();
      // The oldest line's storage takes the new one, so a chatty game costs no allocation per line
      // once its tail has filled; not the storage of a long line, which would keep its size.
      if (reused.capacity() < line.size() && lines_.front().capacity() <= std::max<std::size_t>(2 * line.size(), 256)) {
        reused = std::move(lines_.front());
      }
      lines_.pop_front();
    }
    reused.assign(line);
    bytes_ += reused.capacity();
    lines_.push_back(std::move(reused));
  }
}

std::vector<std::string> LaunchLogBuffer::snapshot() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

std::size_t LaunchLogBuffer::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace vantor::launch
