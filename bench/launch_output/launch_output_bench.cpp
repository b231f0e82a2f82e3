// A game printing 100,000 lines as fast as it can, through the launcher's own output pumps
// (launch_spawn with a LaunchState and an event sink that only counts), against the same game
// writing into /dev/null. Prints the delivery rate, whether the game was slowed down on its pipe,
// and the launcher side's peak memory and its resident memory once the games have ended.
//
//   launch_output_bench --classes DIR [--lines N] [--runs R] [--long-lines] [--print-spec]
//
// --long-lines: each game prints 300 lines of 2 MiB instead (a chatty game's worst).
//
// DIR holds StandInGame.class (tests/launch/game). The game runs in the instance directory
// "output-bench" of the launcher's data directory (launch_spawn starts games only there), under a
// data home of its own. --print-spec prints the LaunchSpecDto for the same game in the data
// directory of the environment given (XDG_DATA_HOME), for driving the real program's page with
// page_probe.js.

#include "launch/game_process.hpp"
#include "launch/launch_state.hpp"
#include "launch/launch_spec.hpp"
#include "lib/app_dirs.hpp"
#include "lib/command.hpp"
#include "lib/file_io.hpp"
#include "lib/json.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kInstance = "output-bench";

// A line shaped like the game's own log lines.
constexpr const char* kLineText = "[12:34:56] [Render thread/INFO]: Loaded 1234 recipes and 567 advancements, line";

// Counts the pumps' events as the page's delivery takes them: JSON text, never read back, except
// the game's own timing line on standard error.
class CountingSink : public vantor::EventSink {
 public:
  void emit(std::string_view, vantor::Reply) override {}
  void emit_texts(std::string_view, vantor::EventTexts payloads) override {
    auto now = Clock::now();
    if (payloads.payload(0).find("\"stream\":\"stdout\"") != std::string_view::npos) {
      if (stdout_lines_.fetch_add(payloads.size()) == 0) first_ = now;
      last_ = now;
    } else {
      auto payload = vantor::Reply::parse(payloads.payload(payloads.size() - 1));
      std::lock_guard lock(mutex_);
      last_stderr_ = payload["line"].get<std::string>();
    }
  }
  std::uint64_t stdout_lines() const { return stdout_lines_.load(); }
  double delivery_seconds() const { return std::chrono::duration<double>(last_ - first_).count(); }
  std::string last_stderr() {
    std::lock_guard lock(mutex_);
    return last_stderr_;
  }

 private:
  std::atomic<std::uint64_t> stdout_lines_{0};
  Clock::time_point first_{};
  Clock::time_point last_{};
  std::mutex mutex_;
  std::string last_stderr_;
};

constexpr long kLongLines = 300;
constexpr long kLongLineBytes = 2 * 1024 * 1024;
bool long_lines = false;

std::vector<std::string> game_args(long lines) {
  if (long_lines) return {"fill-out:" + std::to_string(lines) + ":" + std::to_string(kLongLineBytes), "elapsed"};
  return {"out:" + std::to_string(lines) + ":" + kLineText, "elapsed"};
}

vantor::json spec_json(const std::string& classes, long lines, const std::string& game_dir) {
  return {{"javaPath", "java"},
          {"mainClass", "StandInGame"},
          {"jvmArgs", {"-cp", classes}},
          {"gameArgs", game_args(lines)},
          {"gameDir", game_dir}};
}

double elapsed_ms(const std::string& line) {
  auto at = line.find("elapsed-ms=");
  return at == std::string::npos ? -1 : std::atof(line.c_str() + at + 11);
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The game alone, its standard error read for its own timing and its standard output either into
// /dev/null or into a pipe that a plain thread drains and discards (the least any reader can do).
double reference_run(const std::string& classes, long lines, bool through_pipe) {
  int err[2];
  int out[2] = {-1, -1};
  if (pipe2(err, O_CLOEXEC) != 0) std::abort();
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (through_pipe) {
    if (pipe2(out, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&files, err[1], 2);
  std::vector<std::string> argv = {"java", "-cp", classes, "StandInGame"};
  for (auto& a : game_args(lines)) argv.push_back(a);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "java", &files, nullptr, args.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&files);
  close(err[1]);
  std::thread drain;
  if (through_pipe) {
    close(out[1]);
    drain = std::thread([fd = out[0]] {
      vantor::read_to_end(fd, [](std::string_view) {});
      close(fd);
    });
  }
  std::string text;
  vantor::read_to_end(err[0], [&](std::string_view chunk) { text += chunk; });
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (drain.joinable()) drain.join();
  return elapsed_ms(text);
}

struct PumpRun {
  double game_ms;        // the game's own printing time
  double delivery_s;     // first to last stdout line through the pumps
  double total_s;        // start to the last line
};

PumpRun pump_run(const std::string& classes, long lines, const fs::path& game_dir) {
  CountingSink sink;
  vantor::launch::LaunchState state;
  auto spec =
      vantor::ArgReader<vantor::launch::LaunchSpecDto>::read(spec_json(classes, lines, game_dir.string())).value();
  auto started = Clock::now();
  auto handle = vantor::launch::launch_spawn(state, sink, spec);
  if (!handle) {
    std::fprintf(stderr, "%s\n", handle.error().text.c_str());
    std::exit(1);
  }
  auto code = vantor::launch::launch_wait(state, handle->id);
  if (!code || code.value() != 0) std::exit(1);
  // Both pumps done: only the state's map still holds the tail.
  std::shared_ptr<vantor::launch::LaunchLogBuffer> tail = state.log_tails.at(handle->id);
  while (tail.use_count() > 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto finished = Clock::now();
  if (sink.stdout_lines() != static_cast<std::uint64_t>(lines)) {
    std::fprintf(stderr, "lost lines: %llu of %ld\n", static_cast<unsigned long long>(sink.stdout_lines()), lines);
    std::exit(1);
  }
  // Long lines: the tail keeps within its bytes, so fewer.
  if (!long_lines && tail->snapshot().size() != std::min<std::size_t>(lines, vantor::launch::LaunchLogBuffer::kCapacity)) {
    std::exit(1);
  }
  return {elapsed_ms(sink.last_stderr()), sink.delivery_seconds(), std::chrono::duration<double>(finished - started).count()};
}

}  // namespace

int main(int argc, char** argv) {
  std::string classes;
  long lines = 100000;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--classes" && i + 1 < argc) classes = argv[++i];
    else if (a == "--lines" && i + 1 < argc) lines = std::atol(argv[++i]);
    else if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (a == "--long-lines") long_lines = true;
    else if (a == "--print-spec") {
      auto instances = vantor::instances_dir();
      if (!instances) return 1;
      std::printf("%s\n", spec_json(fs::absolute(classes).string(), lines, (*instances / kInstance).string()).dump().c_str());
      return 0;
    } else {
      std::fprintf(stderr, "usage: %s --classes DIR [--lines N] [--runs R] [--long-lines] [--print-spec]\n", argv[0]);
      return 2;
    }
  }
  if (classes.empty()) return 2;
  if (long_lines) lines = kLongLines;
  // As the launcher has them.
  signal(SIGPIPE, SIG_IGN);
  mallopt(M_ARENA_MAX, 2);

  char pattern[] = "/tmp/vantor-bench.XXXXXX";
  fs::path data_home = mkdtemp(pattern);
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  fs::path game_dir = vantor::instances_dir().value() / kInstance;
  fs::create_directories(game_dir);
  long rss_before = rss_kib();

  double best_null = 1e18;
  double best_pipe = 1e18;
  PumpRun best{1e18, 1e18, 1e18};
  for (int run = 0; run < runs; ++run) {
    double null_ms = reference_run(classes, lines, false);
    double pipe_ms = reference_run(classes, lines, true);
    auto measured = pump_run(classes, lines, game_dir);
    std::printf("run %d: game printing time %.0f ms through the pumps, %.0f ms into a drained pipe, %.0f ms into "
                "/dev/null; pumps delivered %ld lines in %.3f s (%.0f lines/s), %.3f s from start to the last line\n",
                run + 1, measured.game_ms, pipe_ms, null_ms, lines, measured.delivery_s, lines / measured.delivery_s,
                measured.total_s);
    best_null = std::min(best_null, null_ms);
    best_pipe = std::min(best_pipe, pipe_ms);
    if (measured.game_ms < best.game_ms) best = measured;
  }
  auto log_size = fs::file_size(game_dir / "logs" / "vantor-launcher.log");
  fs::remove_all(data_home);
  std::printf("log file: %llu bytes; launcher-side RSS %ld KiB before the first game, peak %ld KiB, %ld KiB after the "
              "last one\n",
              static_cast<unsigned long long>(log_size), rss_before, peak_rss_kib(), rss_kib());
  std::printf("/dev/null: %.0f ms; lines/s through the pumps: %.0f\n", best_null, lines / best.delivery_s);
  std::printf("game printing time: ours %.0f ms, reference (a pipe drained and discarded) %.0f ms, ratio %.2f\n",
              best.game_ms, best_pipe, best.game_ms / best_pipe);
  return 0;
}
