#include "launch/stand_in_game.hpp"

#include "launch/game_process.hpp"

#include <stdexcept>

namespace vantor::test {

const std::filesystem::path& stand_in_game_classes() {
  // A function-local static is initialised only once, even when several threads call at the same
  // moment. If javac fails, the exception leaves it uninitialised, so the next call compiles
  // again.
  static const std::filesystem::path classes = [] {
    auto dir = build_dir() / "tests" / "launch" / "stand-in-game";
    // The directory is created first so that javac has an existing -d target to write into.
    std::filesystem::create_directories(dir);
    auto source = source_dir() / "tests" / "launch" / "game" / "StandInGame.java";
    auto [status, output] = run_process({"javac", "-d", dir.string(), source.string()});
    if (status != 0) throw std::runtime_error("javac failed: " + output);
    return dir;
  }();
  return classes;
}

json stand_in_spec(const std::vector<std::string>& commands, const std::filesystem::path& game_dir,
                   const std::vector<std::string>& extra_jvm_args) {
  // Class data sharing and a C1-only JIT both shorten JVM start-up, and `-cp` points at the
  // freshly compiled classes.
  json jvm = json::array({"-Xshare:auto", "-XX:TieredStopAtLevel=1", "-cp", stand_in_game_classes().string()});
  for (const auto& a : extra_jvm_args) jvm.push_back(a);
  return {{"javaPath", "java"},
          {"mainClass", "StandInGame"},
          {"jvmArgs", jvm},
          {"gameArgs", commands},
          {"gameDir", game_dir.string()}};
}

void wait_output_ended(launch::LaunchState& state, std::uint64_t id) {
  std::shared_ptr<launch::LaunchLogBuffer> tail;
  {
    std::lock_guard lock(state.log_tails_mutex);
    // at() throws if the launch has no tail. The copy is taken under the lock, so the use count
    // now includes this reference as well as the map's.
    tail = state.log_tails.at(id);
  }
  // The map's reference and this one.
  if (!eventually([&] { return tail.use_count() == 2; })) throw std::runtime_error("the output pumps did not end");
}

void end_all_launches(launch::LaunchState& state) {
  std::vector<std::uint64_t> running;
  {
    std::lock_guard lock(state.children_mutex);
    for (const auto& [id, child] : state.children) running.push_back(id);
  }
  // Return values are discarded, so a child that has already ended or been reaped does not stop
  // the loop.
  for (auto id : running) {
    (void)launch::launch_kill(state, id);
    (void)launch::launch_wait(state, id);
  }
  // Tails are listed only after the children are reaped, so the list also covers launches that are
  // no longer in `children`.
  std::vector<std::uint64_t> all;
  {
    std::lock_guard lock(state.log_tails_mutex);
    for (const auto& [id, tail] : state.log_tails) all.push_back(id);
  }
  for (auto id : all) wait_output_ended(state, id);
}

std::vector<std::string> logged_lines(const RecordingEventSink& events, std::uint64_t id, const std::string& stream) {
  std::vector<std::string> lines;
  for (const auto& [name, payload] : events.events()) {
    if (name == "launch-log" && payload["id"] == id && payload["stream"] == stream) {
      lines.push_back(payload["line"].get<std::string>());
    }
  }
  return lines;
}

}  // namespace vantor::test
