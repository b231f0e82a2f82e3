#include "launch/game_log_file.hpp"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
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

void GameLogFile::write_line(std::string_view line) {
  static const char kLineFeed = '\n';
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {const_cast<char*>(&kLineFeed), 1}};
  iovec* next = parts;
  int count = 2;
  std::lock_guard lock(mutex_);
  while (count > 0) {
    ssize_t written = ::writev(fd_, next, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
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
