#include "launch/game_log_file.hpp"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

namespace vantor::launch {

std::shared_ptr<GameLogFile> GameLogFile::open(const std::filesystem::path& game_dir) {
  std::error_code ec;
  auto dir = game_dir / "logs";
  std::filesystem::create_directories(dir, ec);
  if (ec) return nullptr;
  // Emptied once, then only ever appended to: a game still running in the same directory keeps
  // writing at the end instead of at its old offset over the new game's lines.
  int fd = ::open((dir / kGameLogName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return std::make_shared<GameLogFile>(fd);
}

GameLogFile::~GameLogFile() { ::close(fd_); }

void GameLogFile::write_lines(const std::vector<std::string>& lines) {
  static const char kLineFeed = '\n';
  // One system call for many lines: a game that floods its output costs a write per read, not per line.
  constexpr std::size_t kLinesPerCall = IOV_MAX / 2;
  iovec parts[2 * kLinesPerCall];
  std::lock_guard lock(mutex_);
  for (std::size_t first = 0; first < lines.size(); first += kLinesPerCall) {
    std::size_t count = std::min(kLinesPerCall, lines.size() - first);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& line = lines[first + i];
      parts[2 * i] = {const_cast<char*>(line.data()), line.size()};
      parts[2 * i + 1] = {const_cast<char*>(&kLineFeed), 1};
    }
    write_all(parts, static_cast<int>(2 * count));
  }
}

void GameLogFile::write_all(iovec* next, int count) {
  while (count > 0) {
    ssize_t written = ::writev(fd_, next, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // this part is missing from the file; the next lines are written as usual
    }
    auto remaining = static_cast<std::size_t>(written);
    while (count > 0 && remaining >= next->iov_len) {
      remaining -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + remaining;
      next->iov_len -= remaining;
    }
  }
}

}  // namespace vantor::launch
