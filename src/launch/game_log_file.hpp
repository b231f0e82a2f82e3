#pragma once
// The per-game log "vantor-launcher.log" in the logs directory of the game directory, shared by the
// two output pumps of one launch and closed when the last of them lets go of it.

#include <sys/uio.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::launch {

inline constexpr std::string_view kGameLogName = "vantor-launcher.log";

class GameLogFile {
 public:
  // Creates `game_dir`/logs and empties or creates the log there; none when either fails.
  static std::shared_ptr<GameLogFile> open(const std::filesystem::path& game_dir);

  explicit GameLogFile(int fd) : fd_(fd) {}
  ~GameLogFile();
  GameLogFile(const GameLogFile&) = delete;
  GameLogFile& operator=(const GameLogFile&) = delete;

  // The lines in order, each followed by a line feed and written whole under the file's lock; a
  // failed write leaves its part out and the next lines are written as usual.
  void write_lines(const std::vector<std::string>& lines);

 private:
  void write_all(::iovec* parts, int count);

  std::mutex mutex_;
  int fd_;
};

}  // namespace vantor::launch
