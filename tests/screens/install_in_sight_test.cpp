// What the player sees of an install they left, and of a failure, in the real program by clicks,
// keys and deep links only: a first install left with Escape stays in the library with its
// progress, its card and the browse preview lead back to that same install, and a deep link to it
// opens a confirm screen that says it is under way; an error box leads with what the player can do,
// the raw text under it in smaller, selectable type, and offers no retry that would fail the same
// way again.

#include "screens/screen_world.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::StartsWith;

namespace vantor::screens {
namespace {

using std::chrono::seconds;

constexpr const char* kLoadout = "pack";
constexpr const char* kName = "Alpha pack";

TEST(InstallInSight, AFirstInstallLeftStaysInTheLibraryAndEveryWayBackJoinsIt) {
  auto& world = ScreenWorld::get();
  world.add_game_content();
  world.wipe();
  world.list_alpha_on_the_linked_server();
  world.remember_sign_in();
  world.start({.script_timeout = seconds(120)});
  world.wait_for_screen("library");
  auto& session = world.session();
  const fs::path instance = world.instance_dir(kLoadout);
  // The stand-in game stays open until it is stopped, as a real one would.
  ASSERT_TRUE(world.type_jvm_args_from_the_library("-Dplayroad.linger=true"));
  EXPECT_EQ(world.text_of(".gh-title"), "No servers yet");

  // A first install, its downloads held at the stand-ins.
  world.call("mojang", "POST", "/__artifacts/hold");
  install_and_play(world);
  world.wait_for_text(".launch-title", kName);
  ASSERT_TRUE(test::eventually([&] { return artifact_counts(world).at("inFlight") == 8; }, seconds(60)))
      << artifact_counts(world).dump();
  session.wait_for("return document.querySelector('.lstep.is-active .lstep-meta') !== null;");

  // 1. Escape: the library shows the install under way, with its progress, though library.json
  // has no entry for it yet.
  session.press(e2e::keys::kEscape);
  world.wait_for_screen("library");
  world.wait_for_text(".gh-title", kName);
  EXPECT_EQ(world.text_of(".globe-hero .fl-eyebrow"), "Installing");
  EXPECT_EQ(world.text_of(".gh-actions .btn-primary"), "Installing…");
  EXPECT_EQ(world.text_of(".lc[data-loadout='pack'] .chip.activity"), "Installing…");
  EXPECT_THAT(world.text_of(".lc[data-loadout='pack'] .cache-state"), MatchesRegex("Downloading files · [0-9]+%"));
  EXPECT_EQ(world.text_of(".lib-empty"), "(none)");
  EXPECT_EQ(world.text_of(".grid-count"), "1 server");
  json library = world.library_file();
  EXPECT_TRUE(library.is_null() || library.empty()) << library.dump();
  world.keep_screenshot("install-in-sight-1-library");

  // 2. A click on its card returns to its launching screen: the same install, still downloading.
  session.click(".lc[data-loadout='pack']");
  world.wait_for_screen("launching");
  world.wait_for_text(".launch-title", kName);
  world.wait_for_text(".lstep.is-active .lstep-label", "Downloading files");

  // 3. Browse says the server is installing, and its button goes straight to that install, with
  // no second confirm.
  session.press(e2e::keys::kEscape);
  world.wait_for_screen("library");
  session.click_button("Browse");
  world.wait_for_screen("browse");
  session.click("[data-server='alpha']");
  world.wait_for_text(".bd-name", "Alpha Server");
  session.wait_for("return document.querySelector(\"button[data-activity='installing']\")?.textContent === 'Installing…';");
  world.keep_screenshot("install-in-sight-2-browse");
  session.click("button[data-activity='installing']");
  world.wait_for_screen("launching");
  world.wait_for_text(".launch-title", kName);

  // 4. A deep link to the loadout opens the confirm screen, which says the install is under way and
  // leads to it.
  session.press(e2e::keys::kEscape);
  world.wait_for_screen("library");
  hand_over(play_link(kLoadout, world.linked_origin()));
  world.wait_for_screen("confirm");
  world.wait_for_text(".cf-installing .cf-heading", kName);
  EXPECT_THAT(world.text_of(".cf-installing [role='status']"), StartsWith("Installing… Downloading files"));
  EXPECT_EQ(world.text_of(".cf-summary"), "(none)");
  world.keep_screenshot("install-in-sight-3-confirm");
  session.click_button("Show the install");
  world.wait_for_screen("launching");
  world.wait_for_text(".launch-title", kName);

  // Every way back joined the one install: still the eight downloads held, never more at once.
  json counts = artifact_counts(world);
  EXPECT_EQ(counts.at("inFlight"), 8) << counts.dump();
  EXPECT_EQ(counts.at("peakInFlight"), 8) << counts.dump();

  // 5. The install ends while the player is in the library: the game starts there, and the library
  // says it is playing, now from library.json.
  session.press(e2e::keys::kEscape);
  world.wait_for_screen("library");
  world.call("mojang", "POST", "/__artifacts/release");
  world.wait_for_text(".gh-actions .btn-primary", "Playing");
  EXPECT_EQ(world.text_of(".lc[data-loadout='pack'] .chip.activity"), "Playing");
  ASSERT_TRUE(test::eventually([&] { return !world.library_file().is_null() && world.library_file().size() == 1; }));
  EXPECT_EQ(game_processes(instance).size(), 1u);
  world.keep_screenshot("install-in-sight-4-playing");
  session.click_button(std::string("Playing ") + kName);
  session.wait_for("return document.querySelector(\"[data-launch-view='session']\") !== null;");
  stop_the_game(world, instance);
  world.stop();
}

// What an error box shows, read from the page: its lead, its detail line with the detail's
// selectability and both type sizes, and its buttons.
constexpr const char* kErrorBox = R"JS(
  const box = document.querySelector(arguments[0]);
  if (!box) return null;
  const lead = box.querySelector('.failure-lead');
  const detail = box.querySelector('.failure-detail');
  const size = (el) => el ? parseFloat(getComputedStyle(el).fontSize) : 0;
  const style = detail ? getComputedStyle(detail) : null;
  return {
    first: box.firstElementChild?.className ?? null,
    lead: lead?.textContent ?? null,
    detail: detail?.textContent ?? null,
    selectable: style ? (style.userSelect || style.webkitUserSelect) : null,
    smaller: size(detail) > 0 && size(detail) < size(lead),
    buttons: [...document.querySelectorAll(arguments[1])].map((button) => button.textContent.trim()),
  };
)JS";

struct ErrorCase {
  std::string name;
  std::string loadout;
  bool closed_port;  // the server's own service is down: nothing listens on its port
  std::string lead_start;
  std::string detail_part;
  std::vector<std::string> buttons;
};

TEST(ErrorBoxes, LeadWithWhatToDoAndKeepTheRawTextUnderIt) {
  auto& world = ScreenWorld::get();
  world.wipe();
  world.list_alpha_on_the_linked_server();
  world.remember_sign_in();
  world.start();
  world.wait_for_screen("library");
  auto& session = world.session();
  // The directory has answered: the player's connection to other hosts works.
  session.click_button("Browse");
  world.wait_for_screen("browse");
  world.wait_for_text("[data-server='alpha'] .br-name", "Alpha Server");
  session.click_button("Servers");
  world.wait_for_screen("library");

  const std::vector<ErrorCase> cases = {
      {"a loadout the server no longer has", "gone", false,
       "This server no longer offers this loadout. Ask the server's owner for a new link, or go back to the library.",
       "Loadout manifest responded 404.", {"Back to library"}},
      {"the server's own service down after the directory answered", kLoadout, true,
       "The server at localhost:9 seems to be down: Vantor reached other services, so your connection works.",
       "error sending request for url (http://localhost:9/i/pack/manifest.json)", {"Try again", "Cancel"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hand_over(play_link(c.loadout, c.closed_port ? "http://localhost:9" : world.linked_origin()));
    world.wait_for_screen("confirm");
    world.wait_for_text(".cf-failed .cf-heading", "Could not load this loadout");
    json box = session.run(kErrorBox, json::array({".cf-failed .cf-text", ".cf-failed .cf-actions button"}));
    ASSERT_TRUE(box.is_object()) << box.dump();
    EXPECT_EQ(box.at("first"), "failure-lead") << box.dump();
    EXPECT_THAT(box.at("lead").get<std::string>(), StartsWith(c.lead_start));
    EXPECT_THAT(box.value("detail", json("")).dump(), HasSubstr(c.detail_part));
    EXPECT_EQ(box.at("selectable"), "text");
    EXPECT_EQ(box.at("smaller"), true) << box.dump();
    EXPECT_EQ(box.at("buttons"), json(c.buttons));
    world.keep_screenshot(std::string("error-box-") + (c.closed_port ? "server-down" : "loadout-gone"));
    session.click_button(c.buttons.back());
    world.wait_for_screen("library");
  }
  // Nothing failed into the library.
  json library = world.library_file();
  EXPECT_TRUE(library.is_null() || library.empty()) << library.dump();
  world.stop();
}

// The console's state: lines held and drawn, the newest line's text and whether it is in sight, and
// the distance from the bottom.
constexpr const char* kConsole = R"JS(
  const body = document.querySelector('.log-body');
  if (!body) return null;
  const lines = body.querySelectorAll('.log-line');
  const last = lines[lines.length - 1];
  const b = body.getBoundingClientRect();
  const r = last ? last.getBoundingClientRect() : null;
  return {
    held: Number(body.dataset.held),
    drawn: lines.length,
    first: lines[0]?.textContent ?? null,
    last: last?.textContent ?? null,
    // The game's stdout and stderr come through two pumps: its last lines may come in either order.
    newest: [...lines].slice(-3).map((line) => line.textContent),
    lastInSight: !!r && r.bottom <= b.bottom + 1 && r.top >= b.top - 1,
    fromBottom: Math.round(body.scrollHeight - body.scrollTop - body.clientHeight),
    top: Math.round(body.scrollTop),
  };
)JS";

TEST(ConsoleInSight, FollowsDrawingTheNewestLinesAndDrawsAllOnceScrolledBack) {
  auto& world = ScreenWorld::get();
  world.add_game_content();
  world.wipe();
  world.list_alpha_on_the_linked_server();
  world.remember_sign_in();
  world.start({.script_timeout = seconds(120)});
  world.wait_for_screen("library");
  auto& session = world.session();
  const fs::path instance = world.instance_dir(kLoadout);
  // A game that prints 3,000 lines, then stays open.
  session.click_button("Settings");
  world.wait_for_screen("settings");
  ASSERT_TRUE(world.type_jvm_args("-Dplayroad.flood=3000 -Dplayroad.linger=true"));
  install_and_play(world);
  session.wait_for("return document.querySelector(\"[data-launch-view='session']\") !== null;");
  session.click_button("View logs");
  session.wait_for("return [...document.querySelectorAll('.log-line')].some((line) => line.textContent === 'game waiting');");

  // Following: 600 lines held, only the newest drawn, the newest in sight at the bottom.
  json following = session.run(kConsole);
  EXPECT_EQ(following.at("held"), 600) << following.dump();
  EXPECT_LT(following.at("drawn").get<int>(), 200) << following.dump();
  EXPECT_THAT(following.at("newest").get<std::vector<std::string>>(), testing::Contains("game waiting")) << following.dump();
  EXPECT_EQ(following.at("lastInSight"), true) << following.dump();
  EXPECT_LT(following.at("fromBottom").get<int>(), 24) << following.dump();
  world.keep_screenshot("console-following");

  // Scrolled back to the top with the keyboard, after a click in the console: all 600 lines drawn,
  // the oldest held one first.
  session.click_at(".log-body", 0, 0);
  session.press(e2e::keys::kHome);
  session.wait_for("return Number(document.querySelector('.log-body').dataset.drawn) === 600;");
  json back = session.run(kConsole);
  EXPECT_EQ(back.at("drawn"), 600) << back.dump();
  EXPECT_GE(back.at("fromBottom").get<int>(), 24) << back.dump();
  EXPECT_EQ(back.at("lastInSight"), false) << back.dump();
  // Home went all the way: the oldest line held is at the top.
  session.wait_for("return document.querySelector('.log-body').scrollTop === 0;");
  world.keep_screenshot("console-scrolled-back");

  // Back at the end: following again, the newest lines only.
  session.press(e2e::keys::kEnd);
  session.wait_for("return Number(document.querySelector('.log-body').dataset.drawn) < 200;");
  json again = session.run(kConsole);
  EXPECT_THAT(again.at("newest").get<std::vector<std::string>>(), testing::Contains("game waiting")) << again.dump();
  EXPECT_EQ(again.at("lastInSight"), true) << again.dump();

  // Copy logs copies the native tail: more than the console holds.
  session.click_button("Copy logs");
  world.wait_for_text(".log-copy", "Copied");
  stop_the_game(world, instance);
  world.stop();
}

}  // namespace
}  // namespace vantor::screens
