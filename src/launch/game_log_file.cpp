#include "launch/game_log_file.hpp"

#include "lib/file_io.hpp"

#include <fcntl.h>

namespace vantor::launch {

std::shared_ptr<GameLogFile> GameLogFile::open(const ContainedDir& game_dir) {
  auto logs = game_dir.directory({"logs"}, true);
  if (!logs) return nullptr;
  // Emptied once, then only ever appended to: a game still running in the same directory keeps
  // writing at the end instead of at its old offset over the new game's lines.
  auto fd = open_log_file(logs->get(), std::string(kGameLogName), O_APPEND);
  if (!fd) return nullptr;
  return std::make_shared<GameLogFile>(std::move(fd).value());
}

void GameLogFile::write(Writer writer, std::string_view text, bool line_open) {
  std::lock_guard lock(mutex_);
  if (open_by_ && *open_by_ != writer) {
    if (held_.size() + text.size() <= kHoldLimit) {
      held_.append(text);
      held_open_ = line_open;
      return;
    }
    // Too much to keep waiting: the long line is split rather than lines lost or memory grown, and
    // the file says so where it happens. The rest of that line follows later on a line of its own.
    std::string split;
    split.reserve(1 + kSplitMarker.size() + 1);
    split.push_back('\n');
    split.append(kSplitMarker);
    split.push_back('\n');
    (void)write_all(fd_.get(), split);
    (void)write_all(fd_.get(), held_);
    (void)write_all(fd_.get(), text);
    std::string().swap(held_);
    held_open_ = false;
    if (line_open) {
      open_by_ = writer;
    } else {
      open_by_.reset();
    }
    return;
  }
  (void)write_all(fd_.get(), text);
  if (line_open) {
    open_by_ = writer;
    return;
  }
  open_by_.reset();
  if (held_.empty()) return;
  (void)write_all(fd_.get(), held_);
  std::string().swap(held_);
  if (held_open_) open_by_ = writer == Writer::first ? Writer::second : Writer::first;
}

void GameLogFile::write_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += '\n';
  }
  write(Writer::first, text, false);
}

}  // namespace vantor::launch
