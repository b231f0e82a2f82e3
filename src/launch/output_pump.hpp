#pragma once
// The output pumps: one plain thread per output stream of a game, turning the stream into lines
// that go to the launch's tail, its log file and the page ("launch-log"). A pump never waits for the
// main thread or the page: the event sink queues. A game may print flat out, so a read costs a few
// operations whatever its number of lines: one append to the tail, one write to the log, and one
// hand-over of all its events, written straight as JSON text. A line longer than the splitter's
// limit reaches the tail and the page cut, with kCutMarker after it; the log file has it whole,
// unless the other stream prints more than 1 MiB meanwhile (then GameLogFile splits it there,
// with its marker "[vantor-launcher] line continues below").

#include "launch/game_log_file.hpp"
#include "launch/launch_log_buffer.hpp"
#include "lib/command.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace vantor::launch {

// What follows the first part of a line that was too long for the tail and the page.
inline constexpr std::string_view kCutMarker = " … [vantor-launcher] line cut here; the log file has all of it";

// What of a game's output may wait for the page: what its console shows (600 lines, in a few MiB).
// Past that the oldest waiting lines give way to one line that says how many the page missed.
inline constexpr std::size_t kPageLines = 600;
inline constexpr std::size_t kPageBytes = 2 * 1024 * 1024;

// The lane both pumps of a launch emit in, with its summary line (as stdout) for `id`.
std::shared_ptr<const EventLane> launch_log_lane(std::uint64_t id);

// The summary's text for `dropped` lines.
std::string lines_not_shown(std::size_t dropped);

struct PumpTarget {
  std::uint64_t id = 0;
  std::string_view stream;  // "stdout" or "stderr"
  std::shared_ptr<LaunchLogBuffer> tail;
  std::shared_ptr<GameLogFile> log;  // may be null
  EventSink* events = nullptr;
  std::shared_ptr<const EventLane> lane;  // null: no bound
};

// Splits a byte stream into lines at line feeds (one carriage return before the line feed goes with
// it). A line that is not valid UTF-8 keeps its text with each invalid sequence replaced by U+FFFD.
// What it holds stays bounded whatever the game prints: a line longer than kLineLimit bytes goes
// out as soon as it passes the limit, as its first bytes (`out.cut`), and the rest of it streams
// through as it arrives (`out.rest`, then `out.rest_end` at its line feed) without being kept.
// Every other line goes out whole (`out.line`). Texts are handed out as views: into the bytes fed,
// or into the splitter's own storage; they stay valid until the next feed() or end().
class LineSplitter {
 public:
  static constexpr std::size_t kLineLimit = 64 * 1024;

  template <class Out>
  void feed(std::string_view bytes, Out& out) {
    kept_.clear();
    while (!bytes.empty()) {
      auto end = bytes.find('\n');
      const bool ended = end != std::string_view::npos;
      std::string_view piece = ended ? bytes.substr(0, end) : bytes;
      bytes.remove_prefix(ended ? end + 1 : bytes.size());
      if (cutting_) {
        rest(piece, ended, out);
        continue;
      }
      if (!ended) {
        // One byte more than the limit may still be the carriage return of a line that fits.
        if (partial_.size() + piece.size() <= kLineLimit + 1) {
          partial_.append(piece);
          continue;
        }
      }
      std::string_view line = piece;
      if (!partial_.empty()) {
        partial_.append(piece);
        line = keep(std::move(partial_));
        partial_.clear();
      }
      if (ended && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      take(line, ended, out);
    }
  }

  // The last line, when the stream ended without a line feed.
  template <class Out>
  void end(Out& out) {
    kept_.clear();
    if (cutting_) {
      rest({}, true, out, false);
      return;
    }
    if (partial_.empty()) return;
    std::string_view line = keep(std::move(partial_));
    partial_.clear();
    take(line, true, out);
  }

 private:
  // A line without its line end, whole or (over the limit) cut; `ended` when its line feed came.
  template <class Out>
  void take(std::string_view line, bool ended, Out& out) {
    if (line.size() <= kLineLimit) {
      out.line(finish(line));
      return;
    }
    std::size_t at = cut_point(line);
    out.cut(finish(line.substr(0, at)));
    cutting_ = true;
    // The carriage return, if any, is gone already.
    rest(line.substr(at), ended, out, false);
  }

  // The rest of a cut line: `bytes` follow what came before; `ended` when its line feed came right
  // after them (`strip_cr`: its carriage return is still there to remove).
  template <class Out>
  void rest(std::string_view bytes, bool ended, Out& out, bool strip_cr = true) {
    std::string_view text = bytes;
    if (!held_.empty()) {
      held_.append(bytes);
      text = keep(std::move(held_));
      held_.clear();
    }
    if (ended) {
      if (strip_cr && !text.empty() && text.back() == '\r') text.remove_suffix(1);
      if (!text.empty()) out.rest(finish(text));
      out.rest_end();
      cutting_ = false;
      return;
    }
    // A carriage return or a character split by the read waits for what follows it.
    std::size_t keep_from = unfinished_tail(text);
    held_.assign(text.substr(keep_from));
    text = text.substr(0, keep_from);
    if (!text.empty()) out.rest(finish(text));
  }

  // Where to cut a line over the limit: at the limit, or before a character that spans it.
  static std::size_t cut_point(std::string_view line);
  // Where a trailing carriage return or an unfinished UTF-8 sequence begins (the size when none).
  static std::size_t unfinished_tail(std::string_view text);
  std::string_view finish(std::string_view line);
  std::string_view keep(std::string line) { return kept_.emplace_back(std::move(line)); }

  std::string partial_;  // the line so far, at most one byte over the limit
  bool cutting_ = false;  // inside a line that went over the limit
  std::string held_;      // of that line: a few bytes that wait for what follows them
  std::deque<std::string> kept_;  // a deque: views into its strings survive later additions
};

// Starts a pump on a new detached thread (default 2 MiB stack) that reads `fd` in chunks of up to
// 64 KiB until the end of the stream or a read error, then closes it. A thread that cannot be made
// is a broken invariant: the process ends with "failed to spawn thread".
void start_pump(int fd, PumpTarget target);

}  // namespace vantor::launch
