#pragma once
// The per-game log "vantor-launcher.log" in the logs directory of the game directory, shared by the
// two output pumps of one launch and closed when the last of them lets go of it.

#include "lib/contained_dir.hpp"
#include "lib/handles.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor::launch {

inline constexpr std::string_view kGameLogName = "vantor-launcher.log";

class GameLogFile {
 public:
  // Creates logs beneath the game directory and empties or creates the log there; none when either
  // fails. A link in the place of the log is replaced, never written through, and a logs link that
  // leads outside the game directory leaves the launch without a log.
  static std::shared_ptr<GameLogFile> open(const ContainedDir& game_dir);

  // The two pumps of a launch write to one file.
  enum class Writer { first, second };

  // What a pump has at most waiting while the other pump is inside a long line.
  static constexpr std::size_t kHoldLimit = 1024 * 1024;

  // The line that ends a line split in the file.
  static constexpr std::string_view kSplitMarker = "[vantor-launcher] line continues below";

  explicit GameLogFile(UniqueFd fd) : fd_(std::move(fd)) {}

  // Appends `text` (whole lines with their line feeds; with `line_open`, its last line goes on in a
  // later write). While one writer's line is open, the other's text waits and follows once that
  // line has ended, so lines are not mixed. What waits is held to kHoldLimit: past it, the open
  // line is split there; a line feed and kSplitMarker end it, the waiting text follows, and the
  // rest of the split line comes later, starting a line of its own. So a line longer than 64 KiB
  // (the pumps' line limit) is split in the file only when the other stream prints more than 1 MiB
  // meanwhile, and the marker shows where. A failed write leaves its part out and the next text is
  // written as usual.
  void write(Writer writer, std::string_view text, bool line_open);

  // The lines in order, each followed by a line feed, as one write of the first writer.
  void write_lines(const std::vector<std::string>& lines);

 private:
  std::mutex mutex_;
  UniqueFd fd_;
  std::optional<Writer> open_by_;  // whose line the file ends inside of
  std::string held_;               // the other writer's text meanwhile
  bool held_open_ = false;         // that text ends inside a line
};

}  // namespace vantor::launch
