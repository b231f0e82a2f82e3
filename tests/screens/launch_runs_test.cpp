// A loadout's install and its game in the real program, by clicks and keys only: Cancel during
// the downloads stops the install (nothing new is fetched, no game starts, a later Play picks up
// where it stopped); a Play while the install runs shows that install instead of starting a second
// one; a Play while the game runs opens that game's session view instead of starting it twice;
// "Copy logs" puts the game's log on the clipboard; and at the window's smallest and default
// sizes the launching screen's Cancel and the newest log lines stay in reach.

#include "screens/screen_world.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace vantor::screens {
namespace {

using std::chrono::seconds;

constexpr const char* kLoadout = "pack";
constexpr const char* kName = "Alpha pack";

// Every file the instance was sent (metadata left out: each run reads it again), with how often.
std::map<std::string, int> file_requests(const ScreenWorld& world) {
  std::map<std::string, int> files;
  for (const auto& service : {"mojang", "mojang-assets", "fabric-maven", "modrinth"}) {
    for (const auto& request : world.requests(service)) {
      const std::string url = request.value("url", "");
      if (request.value("method", "GET") != "GET" || url.ends_with(".json") || url.starts_with("/__")) continue;
      if (std::string(service) == "modrinth" && !url.ends_with(".jar")) continue;
      files[std::string(service) + " " + url] += 1;
    }
  }
  return files;
}

void expect_each_file_once(const ScreenWorld& world) {
  for (const auto& [file, count] : file_requests(world)) EXPECT_EQ(count, 1) << file << " was fetched " << count << " times";
}

// The text of the clipboard as another program on the display reads it.
std::string clipboard_text() {
  auto [status, out] = test::run_process(
      {"/usr/bin/python3", "-c",
       "import gi\n"
       "gi.require_version('Gtk', '3.0')\n"
       "from gi.repository import Gtk, Gdk\n"
       "text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()\n"
       "print(text or '', end='')\n"});
  EXPECT_EQ(status, 0) << out;
  return out;
}

// Whether the element with this text is on screen where the player can press it, as the screen
// first shows it: inside the window and not covered by anything else.
constexpr const char* kReachable = R"JS(
  const [selector, text] = arguments;
  const el = [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);
  if (!el) return 'missing';
  const r = el.getBoundingClientRect();
  if (r.top < 0 || r.bottom > innerHeight || r.left < 0 || r.right > innerWidth) return `outside: ${JSON.stringify(r)} in ${innerWidth}x${innerHeight}`;
  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return el.contains(hit) ? 'reachable' : `covered by ${hit?.className}`;
)JS";

// Whether the console's newest line shows without the player scrolling anything: inside the log
// body and inside the window.
constexpr const char* kNewestLineShown = R"JS(
  const lines = document.querySelectorAll('.log-line');
  const last = lines[lines.length - 1];
  const body = document.querySelector('.log-body');
  if (!last || !body) return 'no lines';
  const r = last.getBoundingClientRect();
  const b = body.getBoundingClientRect();
  if (r.bottom > b.bottom + 1 || r.top < b.top - 1) return `outside the console: ${JSON.stringify(r)} in ${JSON.stringify(b)}`;
  if (r.bottom > innerHeight || b.bottom > innerHeight) return `below the window: ${r.bottom}, ${b.bottom} of ${innerHeight}`;
  return 'shown';
)JS";

void set_size(ScreenWorld& world, int width, int height) {
  world.session().set_window_size(width, height);
  world.session().wait_for("return innerWidth <= arguments[0] && innerHeight <= arguments[1];", std::chrono::milliseconds(50),
                           json::array({width, height}));
}

// A first start of a signed-in player with the linked server listed, its game files held.
ScreenWorld& held_first_install() {
  auto& world = ScreenWorld::get();
  world.add_game_content();
  world.wipe();
  world.list_alpha_on_the_linked_server();
  world.remember_sign_in();
  world.start({.script_timeout = seconds(120)});
  world.wait_for_screen("library");
  // The stand-in game stays open until it is stopped, as a real one would.
  EXPECT_TRUE(world.type_jvm_args_from_the_library("-Dplayroad.linger=true"));
  world.call("mojang", "POST", "/__artifacts/hold");
  install_and_play(world);
  world.wait_for_text(".launch-title", kName);
  // Eight downloads are held at the stand-ins: the most the launcher runs at once.
  world.session().wait_for("return document.querySelector('.lstep.is-active .lstep-meta') !== null;");
  EXPECT_TRUE(test::eventually([&] { return artifact_counts(world).at("inFlight") == 8; }, seconds(60)))
      << artifact_counts(world).dump();
  return world;
}

void wait_until_playing(ScreenWorld& world) {
  world.session().wait_for("return document.querySelector(\"[data-launch-view='session']\") !== null;");
  world.wait_for_text(".fl-eyebrow", "Now playing");
}

TEST(LaunchRuns, CancelDuringTheDownloadsStopsTheInstallAndALaterPlayResumesIt) {
  auto& world = held_first_install();
  auto& session = world.session();
  const fs::path instance = world.instance_dir(kLoadout);

  // At the smallest window Cancel is still in reach; it is pressed there.
  set_size(world, 880, 600);
  EXPECT_EQ(session.run(kReachable, json::array({".launch-panel button", "Cancel"})), "reachable");
  world.keep_screenshot("launch-runs-880x600-downloading");
  set_size(world, 1040, 720);
  EXPECT_EQ(session.run(kReachable, json::array({".launch-panel button", "Cancel"})), "reachable");
  session.click_button("Cancel");
  world.wait_for_screen("library");

  // The eight in flight finish; nothing new starts, and no game follows.
  world.call("mojang", "POST", "/__artifacts/release");
  EXPECT_TRUE(test::eventually([&] { return artifact_counts(world).at("inFlight") == 0; }, seconds(60)));
  std::this_thread::sleep_for(seconds(4));
  EXPECT_EQ(artifact_counts(world).at("served"), 8) << artifact_counts(world).dump();
  EXPECT_EQ(artifact_counts(world).at("inFlight"), 0);
  EXPECT_TRUE(game_processes(instance).empty());
  EXPECT_FALSE(fs::exists(instance / "launch-cmdline.txt"));
  // The library shows the truth: the loadout never finished installing, so it is not there.
  json library = world.library_file();
  EXPECT_TRUE(library.is_null() || library.empty()) << library.dump();
  EXPECT_EQ(world.text_of(".gh-title"), "No servers yet");

  // A later Play finishes the install, fetching only what is still missing, and starts the game.
  install_and_play(world);
  wait_until_playing(world);
  expect_each_file_once(world);
  EXPECT_EQ(game_processes(instance).size(), 1u);
  stop_the_game(world, instance);
  world.stop();
}

TEST(LaunchRuns, APlayWhileInstallingOrPlayingShowsThatRunAndCopyLogsCopies) {
  auto& world = held_first_install();
  auto& session = world.session();
  const fs::path instance = world.instance_dir(kLoadout);

  // Leaving the launching screen (Escape) does not stop the install; the library shows it, and its
  // card leads back to the same install, with no second set of downloads.
  session.press(e2e::keys::kEscape);
  world.wait_for_screen("library");
  session.click(".lc[data-loadout='pack']");
  world.wait_for_screen("launching");
  world.wait_for_text(".launch-title", kName);
  session.wait_for("return document.querySelector('.lstep.is-active .lstep-label')?.textContent === 'Downloading files';");
  std::this_thread::sleep_for(seconds(3));
  json counts = artifact_counts(world);
  EXPECT_EQ(counts.at("inFlight"), 8) << counts.dump();
  EXPECT_EQ(counts.at("peakInFlight"), 8) << counts.dump();
  world.call("mojang", "POST", "/__artifacts/release");
  wait_until_playing(world);
  expect_each_file_once(world);
  EXPECT_LE(artifact_counts(world).at("peakInFlight"), 8);

  // Back in the library the running game shows on the hero and its card.
  session.click_button("Back to library");
  world.wait_for_screen("library");
  world.wait_for_text(".gh-actions .btn-primary", "Playing");
  EXPECT_EQ(world.text_of(".lc .chip.activity"), "Playing");
  world.keep_screenshot("launch-runs-library-playing");

  // Play on the card opens that game's session view; no second game starts.
  session.click_button(std::string("Playing ") + kName);
  wait_until_playing(world);
  EXPECT_EQ(world.text_of(".launch-title"), kName);
  std::this_thread::sleep_for(seconds(3));
  EXPECT_EQ(game_processes(instance).size(), 1u);

  // The console shows what the game printed before the view opened, newest lines in sight at the
  // default and the smallest window.
  session.click_button("View logs");
  session.wait_for("return [...document.querySelectorAll('.log-line')].some((line) => line.textContent === 'game waiting');");
  EXPECT_EQ(session.run(kNewestLineShown), "shown");
  // The window shrinks with the console open: it follows its newest line down.
  set_size(world, 880, 600);
  session.wait_for(std::string("return (() => {") + kNewestLineShown + "})() === 'shown';");
  EXPECT_EQ(session.run(kNewestLineShown), "shown");
  session.click_button("Hide logs");
  session.click_button("View logs");
  session.wait_for("return document.querySelector('.log-line') !== null;");
  EXPECT_EQ(session.run(kNewestLineShown), "shown");
  EXPECT_EQ(session.run(kReachable, json::array({".log-copy", "Copy logs"})), "reachable");
  world.keep_screenshot("launch-runs-880x600-session");

  // "Copy logs" puts the game's log on the display's clipboard.
  session.click_button("Copy logs");
  world.wait_for_text(".log-copy", "Copied");
  std::string copied;
  EXPECT_TRUE(test::eventually([&] { return (copied = clipboard_text()).find("game waiting") != std::string::npos; }, seconds(10)))
      << copied;
  EXPECT_THAT(copied, HasSubstr("[Render thread/WARN]: stand-in warning\n"));
  set_size(world, 1040, 720);

  // Once the game has stopped, the library offers Play again.
  stop_the_game(world, instance);
  session.click_button("Back to library");
  world.wait_for_screen("library");
  world.wait_for_text(".gh-actions .btn-primary", "Play");
  EXPECT_EQ(world.text_of(".lc .chip.activity"), "(none)");
  world.stop();
}

}  // namespace
}  // namespace vantor::screens
