#pragma once
// The output pumps: one plain thread per output stream of a game, turning the stream into lines
// that go to the launch's tail, its log file and the page ("launch-log"). A pump never waits for the
// main thread or the page: the event sink queues.

#include "launch/game_log_file.hpp"
#include "launch/launch_log_buffer.hpp"
#include "lib/command.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vantor::launch {

struct PumpTarget {
  std::uint64_t id = 0;
  std::string_view stream;  // "stdout" or "stderr"
  std::shared_ptr<LaunchLogBuffer> tail;
  std::shared_ptr<GameLogFile> log;  // may be null
  EventSink* events = nullptr;
};

// Splits a byte stream into lines at line feeds (one carriage return before the line feed goes with
// it). A line that is not valid UTF-8 keeps its text with each invalid sequence replaced by U+FFFD.
class LineSplitter {
 public:
  template <class Deliver>
  void feed(std::string_view bytes, Deliver&& deliver) {
    while (!bytes.empty()) {
      auto end = bytes.find('\n');
      if (end == std::string_view::npos) {
        partial_.append(bytes);
        return;
      }
      partial_.append(bytes.substr(0, end));
      bytes.remove_prefix(end + 1);
      std::string line = std::move(partial_);
      partial_.clear();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      deliver(finish(std::move(line)));
    }
  }

  // The last line, when the stream ended without a line feed.
  template <class Deliver>
  void end(Deliver&& deliver) {
    if (partial_.empty()) return;
    std::string line = std::move(partial_);
    partial_.clear();
    deliver(finish(std::move(line)));
  }

 private:
  static std::string finish(std::string line);

  std::string partial_;
};

// Starts a pump on a new detached thread (default 2 MiB stack) that reads `fd` through an 8192-byte
// buffer until the end of the stream or a read error, then closes it. A thread that cannot be made
// is a broken invariant: the process ends with "failed to spawn thread".
void start_pump(int fd, PumpTarget target);

}  // namespace vantor::launch
