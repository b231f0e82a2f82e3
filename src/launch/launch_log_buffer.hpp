#pragma once
// The in-memory tail of one launch's output: the last 1000 lines of both streams, oldest first,
// within kMaxBytes of text, so that a game printing huge lines costs a few megabytes here too.

#include <cstddef>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::launch {

class LaunchLogBuffer {
 public:
  static constexpr std::size_t kCapacity = 1000;
  static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

  // push_log_line for each line in order, under one lock: drops the oldest lines while the new one
  // would not fit (in lines or in bytes), then appends a copy. The newest line is always kept.
  void push_all(std::span<const std::string_view> lines);

  // log_tail_snapshot: every kept line, oldest first.
  std::vector<std::string> snapshot() const;

  // What the kept lines' storage takes, in bytes.
  std::size_t bytes() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
  std::size_t bytes_ = 0;  // the capacities of lines_
};

}  // namespace vantor::launch
