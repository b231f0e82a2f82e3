#include "launch/output_pump.hpp"

#include "lib/file_io.hpp"
#include "lib/json.hpp"
#include "lib/text.hpp"
#include "lib/thread.hpp"

#include <glib.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace vantor::launch {

namespace {

// A game that prints flat out fills a 64 KiB pipe between two reads; one read takes all of it.
constexpr std::size_t kReadBuffer = 64 * 1024;
constexpr std::size_t kPumpStack = 2 * 1024 * 1024;

class Pump {
 public:
  explicit Pump(const PumpTarget& target) : target_(target) {
    // Every payload of this stream begins alike: {"id":N,"stream":"…","line": then the line.
    prefix_ = "{\"id\":" + std::to_string(target.id) + ",\"stream\":";
    append_json_string(prefix_, target.stream);
    prefix_ += ",\"line\":";
    writer_ = target.stream == "stderr" ? GameLogFile::Writer::second : GameLogFile::Writer::first;
  }

  void read(std::string_view bytes) {
    splitter_.feed(bytes, *this);
    deliver();
  }

  void end() {
    splitter_.end(*this);
    deliver();
  }

  // The splitter's output (see LineSplitter).
  void line(std::string_view text) {
    lines_.push_back(text);
    log_text_.append(text);
    log_text_.push_back('\n');
  }
  void cut(std::string_view first) {
    std::string& marked = cut_lines_.emplace_back(first);
    marked.append(kCutMarker);
    lines_.push_back(marked);
    log_text_.append(first);
    line_open_ = true;
  }
  void rest(std::string_view bytes) { log_text_.append(bytes); }
  void rest_end() {
    log_text_.push_back('\n');
    line_open_ = false;
  }

 private:
  // The lines of one read, each in the tail and the file before the page hears of it.
  void deliver() {
    if (!lines_.empty()) target_.tail->push_all(lines_);
    if (target_.log && !log_text_.empty()) target_.log->write(writer_, log_text_, line_open_);
    if (!lines_.empty()) emit_events();
    lines_.clear();
    cut_lines_.clear();
    log_text_.clear();
    // A read of a few kilobytes after one of many: no need to keep the large buffer's pages.
    if (log_text_.capacity() > kReadBuffer * 4) log_text_.shrink_to_fit();
  }

  void emit_events() {
    try {
      EventTexts payloads;
      std::size_t bytes = 0;
      for (auto line : lines_) bytes += line.size();
      payloads.reserve(bytes + lines_.size() * (prefix_.size() + 4));
      for (auto line : lines_) {
        std::string& out = payloads.open();
        out += prefix_;
        append_json_string(out, line);
        out.push_back('}');
        payloads.close();
      }
      if (target_.lane) {
        target_.events->emit_lane_texts("launch-log", std::move(payloads), target_.lane);
      } else {
        target_.events->emit_texts("launch-log", std::move(payloads));
      }
    } catch (...) {
      // The lines are in the tail and the file already; the page just misses them.
    }
  }

  const PumpTarget& target_;
  std::string prefix_;
  GameLogFile::Writer writer_;
  LineSplitter splitter_;
  std::vector<std::string_view> lines_;
  std::deque<std::string> cut_lines_;  // the cut lines of this read, with their marker
  std::string log_text_;               // what this read adds to the log file
  bool line_open_ = false;             // the log's last line is a cut line still going on
};

// A game that printed much leaves freed pages behind in the heap; give them back now rather than
// keep them for the rest of the launcher's life (three games of 2 MiB lines leave the launcher about
// 12 MiB above where it began with this, 18 MiB without: bench/launch_output). One call at a time in
// the whole process: where the C library's malloc is not the allocator (one preloaded, a
// sanitizer's), the first call sets it up, and a game's two pumps reach it in the same moment.
void give_back_freed_memory() {
  static std::mutex one_at_a_time;
  std::lock_guard lock(one_at_a_time);
  malloc_trim(0);
}

void pump_output_lines(int fd, const PumpTarget& target) {
  {
    Pump pump(target);
    // A read error ends the stream just as its end does.
    (void)read_to_end<kReadBuffer>(fd, [&](std::string_view bytes) { pump.read(bytes); });
    pump.end();
  }
  ::close(fd);
  give_back_freed_memory();
}

}  // namespace

std::string lines_not_shown(std::size_t dropped) {
  return "[vantor-launcher] " + std::to_string(dropped) + " lines not shown here; the log file has them";
}

std::shared_ptr<const EventLane> launch_log_lane(std::uint64_t id) {
  auto lane = std::make_shared<EventLane>();
  lane->max_pending = kPageLines;
  lane->max_bytes = kPageBytes;
  std::string prefix = "{\"id\":" + std::to_string(id) + ",\"stream\":\"stdout\",\"line\":";
  lane->summary = [prefix](std::size_t dropped) {
    std::string text = prefix;
    append_json_string(text, lines_not_shown(dropped));
    text.push_back('}');
    return text;
  };
  return lane;
}

std::size_t LineSplitter::cut_point(std::string_view line) {
  std::size_t at = kLineLimit;
  while (at > kLineLimit - 3 && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) --at;
  return at;
}

std::size_t LineSplitter::unfinished_tail(std::string_view text) {
  if (text.empty()) return 0;
  if (text.back() == '\r') return text.size() - 1;
  std::size_t stop = text.size() > 4 ? text.size() - 4 : 0;
  for (std::size_t i = text.size(); i-- > stop;) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    if (c < 0xC0) break;
    std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    return text.size() - i < length ? i : text.size();
  }
  return text.size();
}

std::string_view LineSplitter::finish(std::string_view line) {
  // A game's crash report must never be lost to one bad byte: the line is kept, repaired.
  if (g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) return line;
  return keep(to_valid_utf8(line));
}

void start_pump(int fd, PumpTarget target) {
  auto started = start_thread(kPumpStack, ThreadEnd::detached,
                              [fd, target = std::move(target)] { pump_output_lines(fd, target); });
  if (!started) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

}  // namespace vantor::launch
