// Two servers publishing one loadout id, in the real program by clicks, keys and links only: while
// the first server's loadout installs or its game runs, the second server's link and its browse
// preview lead to the refusal that names the first server, never into the first server's run;
// that run's own "Try again" after a crash stays the first server's; and nothing is asked of the
// second server, installed for it or recorded under it.

#include "screens/screen_world.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace vantor::screens {
namespace {

using std::chrono::seconds;

constexpr const char* kLoadout = "pack";
constexpr const char* kName = "Alpha pack";

// The directory lists one more server, "Beta Server", on `origin`.
void list_beta_on(ScreenWorld& world, const std::string& origin) {
  json listing = world.call("maker", "GET", "/api/directory");
  json beta = listing["vantors"][0];
  beta["id"] = "beta";
  beta["name"] = "Beta Server";
  beta["publicUrl"] = origin;
  beta["lat"] = 40.7;
  beta["lon"] = -74.0;
  listing["vantors"].push_back(beta);
  world.call("maker", "PUT", "/__directory", listing);
}

// The second server's loadout requests: its play lookup aside, none may have been made.
json loadout_requests(const test::Services& server) {
  json asked = json::array();
  for (const auto& request : server.requests("linked-server:http")) {
    if (request.value("url", "").starts_with("/i/")) asked.push_back(request);
  }
  return asked;
}

TEST(LoadoutOwner, ASecondServerWithTheSameLoadoutIdNeverJoinsOrRetriesTheFirstServersRun) {
  auto& world = ScreenWorld::get();
  world.add_game_content();
  world.wipe();
  world.list_alpha_on_the_linked_server();
  // The second server: its own origin, publishing the same loadout id.
  test::Services second({"linked-server:0:http"});
  const std::string intruder = without_trailing_slash(second.url("linked-server:http"));
  const std::string owner = world.linked_origin();
  ASSERT_NE(intruder, owner);
  list_beta_on(world, intruder);
  world.remember_sign_in();

  world.start({.script_timeout = seconds(120)});
  world.wait_for_screen("library");
  auto& session = world.session();
  const fs::path instance = world.instance_dir(kLoadout);
  // The stand-in game stays open until it is stopped, as a real one would.
  ASSERT_TRUE(world.type_jvm_args_from_the_library("-Dplayroad.linger=true"));

  // The first server's first install, its downloads held at the stand-ins, left for the library:
  // no library entry holds the id yet.
  world.call("mojang", "POST", "/__artifacts/hold");
  install_and_play(world);
  world.wait_for_text(".launch-title", kName);
  ASSERT_TRUE(test::eventually([&] { return artifact_counts(world).at("inFlight") == 8; }, seconds(60)))
      << artifact_counts(world).dump();
  session.press(e2e::keys::kEscape);
  world.wait_for_screen("library");
  world.keep_screenshot("loadout-owner-installing");

  const std::string refusal = "This loadout belongs to " + host_of(owner) +
                              ". Remove it from your library to install it from " + host_of(intruder) + ".";
  const auto refused_on_confirm = [&](const std::string& heading, const std::string& shot) {
    world.wait_for_screen("confirm");
    session.wait_for("return document.querySelector('.cf-failed, .cf-installing') !== null;");
    EXPECT_EQ(world.text_of(".cf-installing"), "(none)");
    EXPECT_EQ(world.text_of(".cf-failed .cf-heading"), heading);
    EXPECT_EQ(world.text_of(".cf-failed .cf-text"), refusal);
    world.keep_screenshot(shot);
    session.click_button("Back to library");
    world.wait_for_screen("library");
  };
  // The second server's preview offers its own Install & Play, which leads to the refusal.
  const auto browse_beta = [&](const std::string& heading, const std::string& shot) {
    session.click_button("Browse");
    world.wait_for_screen("browse");
    session.click("[data-server='beta']");
    world.wait_for_text(".bd-name", "Beta Server");
    session.wait_for("return document.querySelector('.bd-actions .btn-primary')?.disabled === false;");
    EXPECT_EQ(world.text_of(".bd-actions .btn-primary"), "Install & Play");
    EXPECT_EQ(session.run("return document.querySelector('.bd-actions [data-activity]') === null;"), true);
    world.keep_screenshot(shot + "-preview");
    session.click(".bd-actions .btn-primary");
    refused_on_confirm(heading, shot);
  };

  // 1. While the first server installs: the second server's link, then its browse preview.
  const std::string installing = "Another server is installing this loadout";
  hand_over(play_link(kLoadout, intruder));
  refused_on_confirm(installing, "loadout-owner-link-while-installing");
  browse_beta(installing, "loadout-owner-browse-while-installing");
  // The first server's install went on alone: still its eight downloads, never more at once.
  EXPECT_EQ(artifact_counts(world).at("peakInFlight"), 8) << artifact_counts(world).dump();

  // 2. While the first server's game runs.
  world.call("mojang", "POST", "/__artifacts/release");
  world.wait_for_text(".gh-actions .btn-primary", "Playing");
  ASSERT_EQ(game_processes(instance).size(), 1u);
  const std::string in_library = "This loadout is already in your library";
  browse_beta(in_library, "loadout-owner-browse-while-playing");
  hand_over(play_link(kLoadout, intruder));
  refused_on_confirm(in_library, "loadout-owner-link-while-playing");

  // 3. The first server's game crashes on its own session view: its "Try again" starts the first
  // server's loadout again.
  session.click_button(std::string("Playing ") + kName);
  session.wait_for("return document.querySelector(\"[data-launch-view='session']\") !== null;");
  for (int pid : game_processes(instance)) kill(pid, SIGKILL);
  world.wait_for_text(".fl-eyebrow", "Crashed");
  session.click_button("Try again");
  world.wait_for_text(".fl-eyebrow", "Now playing");
  ASSERT_TRUE(test::eventually([&] { return game_processes(instance).size() == 1; }, seconds(30)));

  // The library entry is still the first server's alone, and the second server was never asked for
  // its loadout.
  json stored = world.library_file();
  ASSERT_TRUE(stored.is_array() && stored.size() == 1) << stored.dump();
  EXPECT_EQ(stored[0].at("vantorOrigin"), owner) << stored.dump();
  EXPECT_EQ(stored[0].at("installedHash"), "alpha-pack-3") << stored.dump();
  EXPECT_EQ(loadout_requests(second), json::array());
  stop_the_game(world, instance);
  world.stop();
}

}  // namespace
}  // namespace vantor::screens
