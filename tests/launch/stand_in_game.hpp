#pragma once
// The stand-in game (game/StandInGame.java), compiled with javac once per test process, and helpers
// to start it through launch_spawn and wait for its output.

#include "launch/launch_state.hpp"
#include "lib/json.hpp"
#include "support/test_support.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace vantor::test {

// The directory holding StandInGame.class (compiled on first use).
const std::filesystem::path& stand_in_game_classes();

// A LaunchSpecDto running the stand-in with `commands` in `game_dir`, with the real `java`.
json stand_in_spec(const std::vector<std::string>& commands, const std::filesystem::path& game_dir,
                   const std::vector<std::string>& extra_jvm_args = {});

// Waits until both output pumps of a launch have ended: they hold the tail until they are done, so
// the tail map's reference is then the only one. After that no line of the launch arrives any more.
void wait_output_ended(launch::LaunchState& state, std::uint64_t id);

// Kills and collects every game still registered and waits for all pumps, so nothing of a test
// (a pump emitting into its event sink) outlives it.
void end_all_launches(launch::LaunchState& state);

// The "launch-log" events recorded for one launch and stream, as their lines.
std::vector<std::string> logged_lines(const RecordingEventSink& events, std::uint64_t id, const std::string& stream);

}  // namespace vantor::test
