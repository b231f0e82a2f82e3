#include "launch/game_log_file.hpp"

#include "lib/file_io.hpp"

#include <fcntl.h>

#include <system_error>

namespace vantor::launch {

std::shared_ptr<GameLogFile> GameLogFile::open(const std::filesystem::path& game_dir) {
  std::error_code ec;
  auto dir = game_dir / "logs";
  std::filesystem::create_directories(dir, ec);
  if (ec) return nullptr;
  // Emptied once, then only ever appended to: a game still running in the same directory keeps
  // writing at the end instead of at its old offset over the new game's lines.
  UniqueFd fd(::open((dir / kGameLogName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666));
  if (!fd) return nullptr;
  return std::make_shared<GameLogFile>(std::move(fd));
}

void GameLogFile::write_lines(const std::vector<std::string>& lines) {
  // One system call for many lines: a game that floods its output costs a write per read, not per line.
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += '\n';
  }
  std::lock_guard lock(mutex_);
  (void)write_all(fd_.get(), text);
}

}  // namespace vantor::launch
