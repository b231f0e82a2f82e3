// Benchmarks of the road in the real program, through the screens suite's world (see README.md):
//   Play: a click on Play for an installed loadout of about 4,000 files, until the game runs, with
//         the time the stand-ins spent answering separated from the launcher's own work.
//   First click: a click on Browse right after the splash against the same first click after a rest.
//   Flood: a game printing 100,000 lines flat out while a WebDriver script asks the page for the
//         console's state again and again: how long each round trip takes, and what the console holds.
// Figures are printed; nothing here asserts a duration.

#include "screens/screen_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace vantor::screens {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kLoadout = "pack";
constexpr const char* kQuickJvm = "-Dplayroad.linger=true -Xshare:auto -XX:TieredStopAtLevel=1";
const std::vector<std::string> kServiceNames = {"identity", "xboxlive", "xsts", "minecraft", "modrinth", "linked",
                                                 "mojang", "mojang-assets", "fabric", "fabric-maven"};

// The program as a player runs it: with its own rendering choice, not the compositing that the
// screenshot tests force.
ScreenWorld::Start as_player(seconds script_timeout) { return {.script_timeout = script_timeout, .screenshots = false}; }

int runs() {
  const char* text = std::getenv("ROAD_BENCH_RUNS");
  return text != nullptr ? std::max(1, std::atoi(text)) : 5;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5))];
}

// The player has signed in before, chose the system Java and JVM arguments, and has the linked
// server's loadout in the library (not yet installed).
void prepare_player(ScreenWorld& world, const std::string& jvm_args) {
  world.wipe();
  world.remember_sign_in();
  fs::create_directories(world.data_dir());
  test::write_file(world.data_dir() / "settings.json",
                   json({{"javaRuntime", "system"}, {"jvmArgs", jvm_args}, {"memoryGb", 2}}).dump());
  test::write_file(world.data_dir() / "library.json",
                   json::array({{{"loadoutId", kLoadout}, {"vantorOrigin", world.url("linked")}, {"name", "Alpha pack"},
                                 {"summary", nullptr}, {"loader", "fabric"}, {"mcVersion", "1.20.1"},
                                 {"lastPlayedAt", 1}}})
                       .dump());
}

// Notes, in the page's own clock as epoch milliseconds, the click on Play and the moment the session
// view (which follows launch_spawn's answer at once) appears.
const char* kWatch = R"JS(
  window.__bench = { click: null, spawn: null };
  document.addEventListener('click', () => { window.__bench.click ??= performance.timeOrigin + performance.now(); }, true);
  new MutationObserver(() => {
    if (window.__bench.spawn === null && document.querySelector("[data-launch-view='session']")) {
      window.__bench.spawn = performance.timeOrigin + performance.now();
    }
  }).observe(document.body, { subtree: true, childList: true });
)JS";

void stop_game(ScreenWorld& world) {
  auto& session = world.session();
  session.click_button("Stop game");
  session.wait_for("return document.querySelector('.fl-eyebrow')?.textContent === 'Session ended';");
  session.click_button("Back to library");
  world.wait_for_screen("library");
}

// The wall time within [from, to] during which at least one stand-in was answering a request.
double answering_ms(const ScreenWorld& world, double from, double to, std::size_t* count) {
  std::vector<std::pair<double, double>> spans;
  for (const auto& name : kServiceNames) {
    for (const auto& request : world.requests(name)) {
      if (!request.contains("receivedMs") || !request.contains("answeredMs")) continue;
      double start = std::max(from, request.at("receivedMs").get<double>());
      double end = std::min(to, request.at("answeredMs").get<double>());
      if (end > start) spans.emplace_back(start, end);
    }
  }
  *count = spans.size();
  std::sort(spans.begin(), spans.end());
  double total = 0;
  double reach = from;
  for (const auto& [start, end] : spans) {
    if (end <= reach) continue;
    total += end - std::max(start, reach);
    reach = end;
  }
  return total;
}

TEST(RoadBench, PlayOnTheInstalledInstance) {
  auto& world = ScreenWorld::get();
  world.add_game_content({{"extraAssets", 3960}, {"artifactDelayMs", 0}});
  prepare_player(world, kQuickJvm);
  auto& session = world.start(as_player(seconds(300)));
  world.wait_for_screen("library");

  // The first Play installs everything.
  auto install = Clock::now();
  session.click_button("Play");
  session.wait_for("return document.querySelector(\"[data-launch-view='session']\") !== null;", milliseconds(20));
  const double install_ms = std::chrono::duration<double, std::milli>(Clock::now() - install).count();
  std::size_t files = 0;
  for (auto it = fs::recursive_directory_iterator(world.instance_dir(kLoadout)); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file()) ++files;
  }
  stop_game(world);
  std::printf("instance: %zu files; the first Play (installing them) took %.0f ms\n", files, install_ms);

  std::vector<double> totals, answering, own;
  for (int run = 0; run < runs(); ++run) {
    for (const auto& name : kServiceNames) world.clear_requests(name);
    session.run(kWatch);
    session.click_button("Play");
    session.wait_for("return window.__bench.spawn !== null;", milliseconds(10));
    json marks = session.run("return window.__bench;");
    const double click = marks.at("click"), spawn = marks.at("spawn");
    std::size_t requests = 0;
    const double waiting = answering_ms(world, click, spawn, &requests);
    totals.push_back(spawn - click);
    answering.push_back(waiting);
    own.push_back(spawn - click - waiting);
    std::printf("run %d: click to spawn %.0f ms; stand-ins answering %.0f ms (%zu requests); launcher %.0f ms\n", run + 1,
                spawn - click, waiting, requests, spawn - click - waiting);
    stop_game(world);
  }
  std::printf("Play on the installed instance (%zu files), median of %d: click to spawn %.0f ms, stand-ins %.0f ms, "
              "launcher's own work %.0f ms\n",
              files, runs(), percentile(totals, 0.5), percentile(answering, 0.5), percentile(own, 0.5));

  // Two native steps of that work on their own (through the test build's hooks, outside any Play),
  // on a screen that draws nothing between frames: the library's turning globe would hold each
  // answer up for as long as its frame takes.
  session.click_button("Settings");
  world.wait_for_screen("settings");
  json parts = session.run(R"JS(
    const loadoutId = arguments[0];
    return (async () => {
    const invoke = window.__vantorTestHooks.bridge.invoke;
    const time = async (cmd, args) => { const t = performance.now(); await invoke(cmd, args); return performance.now() - t; };
    // Each on its own: a call right after a listing of 4,000 files would wait for the page to take
    // that answer in. A command that answers at once on the main thread is the floor of any call.
    const out = { list: [], java: [], bare: [] };
    for (let i = 0; i < 5; i += 1) out.list.push(await time('instance_list', { loadoutId }));
    for (let i = 0; i < 5; i += 1) out.java.push(await time('java_ensure', { major: 17, preferBundled: false }));
    for (let i = 0; i < 5; i += 1) out.bare.push(await time('launcher_platform', {}));
    const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
    return { list: median(out.list), java: median(out.java), bare: median(out.bare) };
    })();
  )JS", json::array({kLoadout}));
  // The probe java_ensure keeps its answer from: one `java -version` of the same Java, from here.
  std::vector<double> probes;
  for (int i = 0; i < 5; i += 1) {
    auto start = Clock::now();
    (void)test::run_process({"sh", "-c", "exec java -version 2>/dev/null"});
    probes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::printf("of which, alone: instance_list of the instance %.0f ms, java_ensure of the system Java %.1f ms "
              "(once probed; one java -version of it: median %.0f ms, min %.0f, max %.0f; a command that answers "
              "at once %.1f ms)\n",
              parts.at("list").get<double>(), parts.at("java").get<double>(), percentile(probes, 0.5),
              percentile(probes, 0), percentile(probes, 1), parts.at("bare").get<double>());
  world.stop();
}

// The machine's load over the last minute, as /proc/loadavg gives it (-1 when it cannot be read).
double load_average() {
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (file == nullptr) return -1;
  double load = -1;
  if (std::fscanf(file, "%lf", &load) != 1) load = -1;
  std::fclose(file);
  return load;
}

struct FloodRun {
  double longest = 0;
  double median = 0;
  double load = 0;
};

// One Play of the flooding game, with a WebDriver script asking the page for the console again and
// again from the click until the console shows the game's last line, and a little after.
FloodRun flood_once(ScreenWorld& world, int run) {
  auto& session = world.session();
  const char* probe = R"JS(
    const body = document.querySelector('.log-body');
    const lines = [...document.querySelectorAll('.log-line')];
    return [body ? Number(body.dataset.held) : 0, lines.length ? lines[lines.length - 1].textContent : null,
            document.querySelector('.fl-eyebrow')?.textContent ?? null,
            lines.some((line) => line.textContent === 'game waiting'),
            lines.filter((line) => line.textContent.startsWith('flood line ')).at(-1)?.textContent ?? null,
            lines.filter((line) => line.textContent.startsWith('[vantor-launcher] ')).map((line) => line.textContent),
            body ? Number(body.dataset.drawn) : 0];
  )JS";
  const double load_before = load_average();
  session.click_button("Play");
  std::vector<double> trips;
  std::vector<double> at;  // when each trip began, from the click
  bool opened = false;
  double opened_at = 0;
  double flood_shown_at = -1;  // when the console first showed the flood's last line
  json last;
  auto started = Clock::now();
  for (;;) {
    auto before = Clock::now();
    at.push_back(std::chrono::duration<double, std::milli>(before - started).count());
    last = session.run(probe);
    trips.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    if (!opened && last.at(2) == "Now playing") {
      session.click_button("View logs");
      opened = true;
      opened_at = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    }
    if (flood_shown_at < 0 && last.at(4) == "flood line 100000") {
      flood_shown_at = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    }
    if (opened && last.at(3) == true) break;
    if (Clock::now() - started > seconds(240)) break;
  }
  // A little longer, once the flood is over.
  for (int i = 0; i < 20; ++i) {
    auto before = Clock::now();
    at.push_back(std::chrono::duration<double, std::milli>(before - started).count());
    last = session.run(probe);
    trips.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
  }
  const double flood_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  const double load = std::max(load_before, load_average());
  // Where the slow trips fall: before the session view (the launch itself) or during the flood.
  const auto longest = std::max_element(trips.begin(), trips.end()) - trips.begin();
  std::vector<double> slow;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    if (trips[i] >= 100) slow.push_back(at[i]);
  }
  std::printf("run %d, 100,000 lines: %zu script round trips over %.0f ms: median %.1f ms, p99 %.1f ms, longest %.1f ms; "
              "the console holds %d lines and draws %d, its last flood line \"%s\"\n",
              run, trips.size(), flood_ms, percentile(trips, 0.5), percentile(trips, 0.99),
              *std::max_element(trips.begin(), trips.end()), last.at(0).get<int>(), last.at(6).get<int>(),
              last.at(4).is_string() ? last.at(4).get<std::string>().c_str() : "(none)");
  // Lines the page fell behind on are counted in one line in their place.
  std::printf("  the console's own lines in sight: %s\n", last.at(5).dump().c_str());
  std::printf("  the session view showed %.0f ms after the click, the flood's last line at %.0f ms; the longest trip "
              "began at %.0f ms; %zu trips took 100 ms or more, beginning at",
              opened_at, flood_shown_at, at[longest], slow.size());
  for (double when : slow) std::printf(" %.0f", when);
  std::printf(" ms; load %.2f\n", load);
  stop_game(world);
  return {trips[longest], percentile(trips, 0.5), load};
}

TEST(RoadBench, AFloodOfGameOutput) {
  auto& world = ScreenWorld::get();
  world.add_game_content({{"artifactDelayMs", 0}});
  prepare_player(world, std::string("-Dplayroad.flood=100000 ") + kQuickJvm);
  auto& session = world.start(as_player(seconds(300)));
  world.wait_for_screen("library");
  // Installed first, so that the flood starts at once on the measured Plays.
  session.click_button("Play");
  session.wait_for("return document.querySelector(\"[data-launch-view='session']\") !== null;", milliseconds(20));
  stop_game(world);

  std::vector<FloodRun> floods;
  for (int run = 1; run <= runs(); ++run) {
    // Each flood from the library: the game before it stopped, its session view left.
    floods.push_back(flood_once(world, run));
  }
  world.stop();
  std::vector<double> longest, loads;
  int over = 0;
  for (const auto& flood : floods) {
    longest.push_back(flood.longest);
    loads.push_back(flood.load);
    if (flood.longest >= 100) ++over;
  }
  std::printf("flood of 100,000 lines over %zu runs: longest trip per run", floods.size());
  for (double value : longest) std::printf(" %.0f", value);
  std::printf(" ms; median %.1f ms (goal under 75), worst %.1f ms (goal under 100 in every run), %d of %zu runs at 100 ms "
              "or more; load %.2f to %.2f on %u cores (goal figures hold at a load under 4)\n",
              percentile(longest, 0.5), percentile(longest, 1), over, floods.size(), percentile(loads, 0),
              percentile(loads, 1), std::thread::hardware_concurrency());
}

// Notes, in the page's own clock, the next click and the moment after the frame that first shows
// `screen` has been painted (a frame callback, then a task after it).
const char* kWatchScreen = R"JS(
  const screen = arguments[0];
  window.__clicked = { click: null, shown: null };
  if (!window.__clickWatch) {
    window.__clickWatch = true;
    document.addEventListener('click', () => { window.__clicked.click ??= performance.now(); }, true);
  }
  const root = document.querySelector('.lw-win');
  const observer = new MutationObserver(() => {
    if (root.getAttribute('data-screen') !== screen) return;
    observer.disconnect();
    requestAnimationFrame(() => setTimeout(() => { window.__clicked.shown = performance.now(); }, 0));
  });
  observer.observe(root, { attributes: true, attributeFilter: ['data-screen'] });
)JS";

// One click on a sidebar item, from the click until its screen has been painted.
double timed_click(ScreenWorld& world, const std::string& button, const std::string& screen) {
  auto& session = world.session();
  session.run(kWatchScreen, json::array({screen}));
  session.click_button(button);
  session.wait_for("return window.__clicked.shown !== null;", milliseconds(5));
  json marks = session.run("return window.__clicked;");
  return marks.at("shown").get<double>() - marks.at("click").get<double>();
}

std::string spread(const std::vector<double>& values) {
  char text[96];
  std::snprintf(text, sizeof text, "median %.0f ms (min %.0f, max %.0f)", percentile(values, 0.5), percentile(values, 0),
                percentile(values, 1));
  return text;
}

TEST(RoadBench, TheFirstClickAfterStartUp) {
  auto& world = ScreenWorld::get();
  world.add_game_content({{"extraAssets", 3960}, {"artifactDelayMs", 0}});
  prepare_player(world, kQuickJvm);
  // Installed first, so that the library reads the size of an instance of about 4,000 files.
  auto& installing = world.start(as_player(seconds(300)));
  world.wait_for_screen("library");
  installing.click_button("Play");
  installing.wait_for("return document.querySelector(\"[data-launch-view='session']\") !== null;", milliseconds(20));
  stop_game(world);

  const char* rest_text = std::getenv("ROAD_BENCH_REST_MS");
  const milliseconds rest(rest_text != nullptr ? std::max(0, std::atoi(rest_text)) : 8000);
  std::vector<double> first, rested;
  for (int run = 0; run < runs(); ++run) {
    // A fresh start each time, so each is the page's first visit to Browse: once as soon as the
    // splash has gone, once after a rest.
    world.start(as_player(seconds(60)));
    world.wait_for_screen("library");
    const double browse = timed_click(world, "Browse", "browse");
    world.start(as_player(seconds(60)));
    world.wait_for_screen("library");
    std::this_thread::sleep_for(rest);
    const double later = timed_click(world, "Browse", "browse");
    first.push_back(browse);
    rested.push_back(later);
    std::printf("run %d: first click on Browse %.0f ms; after a %lld ms rest %.0f ms\n", run + 1, browse,
                static_cast<long long>(rest.count()), later);
  }
  world.stop();
  const double ratio = percentile(first, 0.5) / std::max(1.0, percentile(rested, 0.5));
  std::printf("first click on Browse after start-up: %s; reference, the same click after a rest: %s; ratio %.2f\n",
              spread(first).c_str(), spread(rested).c_str(), ratio);
}

}  // namespace
}  // namespace vantor::screens
