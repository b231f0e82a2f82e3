// The library's install states in the real program (see README.md, "Library install states"): a
// library of 200 loadouts whose instances hold 300 files each. Each round opens the library from
// settings and times, in the page's clock, from the frame after the one that first painted its
// cards until every card's install state has replaced "Checking…", with the longest gap between
// the page's frames meanwhile. Figures are printed; nothing here asserts a duration.

#include "screens/screen_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace vantor::screens {
namespace {

using std::chrono::seconds;

int setting(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

std::string loadavg() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Watches the next library screen: when its cards are first on the page, when the last of them
// has its install state, and the time of every frame from then until a little after.
constexpr const char* kWatch = R"JS(
  const cards = arguments[0];
  const bench = { shown: null, done: null, frames: [] };
  window.__sizesBench = bench;
  const observer = new MutationObserver(() => {
    const now = performance.now();
    const states = document.querySelectorAll('.lc .cache-state');
    if (bench.shown === null && states.length > 0) bench.shown = now;
    if (bench.shown === null || states.length < cards) return;
    for (const state of states) if (state.textContent === 'Checking…') return;
    bench.done = now;
    observer.disconnect();
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  const frame = (t) => {
    bench.frames.push(t);
    if (bench.done === null || t < bench.done + 100) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
)JS";

// The library shows with the frame that first paints its cards: from the next frame callback on,
// every frame until the last install state is in (and the one after it) counts.
constexpr const char* kResult = R"JS(
  const bench = window.__sizesBench;
  if (!bench || bench.done === null) return null;
  const after = bench.frames.filter((t) => t >= bench.shown);
  const showing = after[1];
  if (showing === undefined) return null;
  const during = after.slice(1).filter((t, i, all) => t <= bench.done || all[i - 1] <= bench.done);
  let gap = 0;
  let over = 0;
  let lastOver = null;
  for (let i = 1; i < during.length; i += 1) {
    const step = during[i] - during[i - 1];
    gap = Math.max(gap, step);
    if (step > 50) {
      over += 1;
      lastOver = during[i] - showing;
    }
  }
  return { ms: Math.max(0, bench.done - showing), gap, over, lastOver, frames: during.length, firstPaint: showing - bench.shown };
)JS";

// The floor: the same reads one after the other from a script, with nothing drawn from them.
constexpr const char* kReadsAlone = R"JS(
  const [count] = arguments;
  return (async () => {
    const start = performance.now();
    for (let i = 0; i < count; i += 1) await window.__VANTOR_SHELL__.invoke('instance_list', { loadoutId: 'shelf-' + i });
    return performance.now() - start;
  })();
)JS";

TEST(LibrarySizesBench, EveryCardsInstallStateAfterTheLibraryShows) {
  const int loadouts = setting("LIBRARY_SIZES_LOADOUTS", 200);
  const int files = setting("LIBRARY_SIZES_FILES", 300);
  const int rounds = setting("LIBRARY_SIZES_ROUNDS", 7);
  auto& world = ScreenWorld::get();
  world.wipe();
  world.remember_sign_in();
  json library = json::array();
  for (int i = 0; i < loadouts; ++i) {
    const std::string id = "shelf-" + std::to_string(i);
    library.push_back({{"loadoutId", id}, {"vantorOrigin", world.url("linked")}, {"name", "Shelf " + std::to_string(i)},
                       {"summary", nullptr}, {"loader", "fabric"}, {"mcVersion", "1.20.1"}, {"lastPlayedAt", 1000 + i}});
    // Libraries, assets and mods in folders, as an install lays them out.
    for (int f = 0; f < files; ++f) {
      const fs::path file = world.instance_dir(id) / (f % 3 == 0 ? "libraries/org/example" : f % 3 == 1 ? "assets/objects/ab" : "mods") /
                            ("file-" + std::to_string(f) + ".jar");
      if (f < 3) fs::create_directories(file.parent_path());
      test::write_file(file, "");
      fs::resize_file(file, 4096 + f);
    }
  }
  test::write_file(world.data_dir() / "library.json", library.dump());

  // The program as a player runs it, with its own rendering choice.
  auto& session = world.start({.script_timeout = seconds(120), .screenshots = false});
  world.wait_for_screen("library");
  std::vector<double> times;
  std::vector<double> gaps;
  std::vector<double> alone;
  std::string loads;
  for (int round = 0; round < rounds; ++round) {
    session.click_button("Settings");
    world.wait_for_screen("settings");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    alone.push_back(session.run(kReadsAlone, json::array({loadouts})).get<double>());
    const std::string load = loadavg();
    session.run(kWatch, json::array({loadouts}));
    session.click_button("Servers");
    json result = session.wait_for(kResult, std::chrono::milliseconds(100));
    times.push_back(result.at("ms").get<double>());
    gaps.push_back(result.at("gap").get<double>());
    const json last_over = result.at("lastOver");
    std::printf(
        "round %d: every install state %.0f ms after the library showed (its first paint %.0f ms); longest frame gap "
        "%.1f ms over %d frames, %d over 50 ms%s; the same reads from a script alone %.0f ms; load %s\n",
        round + 1, times.back(), result.at("firstPaint").get<double>(), gaps.back(), result.at("frames").get<int>(),
        result.at("over").get<int>(),
        last_over.is_null() ? "" : (", the last " + std::to_string(last_over.get<int>()) + " ms after it showed").c_str(),
        alone.back(), load.c_str());
    loads += (loads.empty() ? "" : ", ") + load.substr(0, load.find(' '));
  }
  std::printf(
      "%d loadouts of %d files: every install state %.0f ms after the library showed (median of %d; worst %.0f), goal 1500 ms; "
      "longest frame gap %.1f ms (median; worst %.1f), goal under 50 ms; the reads alone %.0f ms; %u cores, 1-minute load %s\n",
      loadouts, files, median(times), rounds, *std::max_element(times.begin(), times.end()), median(gaps),
      *std::max_element(gaps.begin(), gaps.end()), median(alone), std::thread::hardware_concurrency(), loads.c_str());
  world.stop();
}

}  // namespace
}  // namespace vantor::screens
