// A file host that stops answering in the middle of a first install, in the real program: other
// services answered moments before (the directory, the sign-in chain, the server, the version
// metadata), so the launching screen says that host is not answering, not that the player's own
// connection is down, and Try again carries on once the host answers again.

#include "screens/screen_world.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace vantor::screens {
namespace {

using std::chrono::seconds;
using testing::HasSubstr;
using testing::MatchesRegex;

TEST(FileHost, OneThatStopsAnsweringMidInstallIsNamedAsNotAnswering) {
  auto& world = ScreenWorld::get();
  world.add_game_content();
  world.wipe();
  world.list_alpha_on_the_linked_server();
  world.remember_sign_in();
  // A download that gets nothing for 3 s gives up.
  world.start({.script_timeout = seconds(120), .stall_seconds = 3});
  world.wait_for_screen("library");
  auto& session = world.session();

  // Every file answer sends its head and half its body, then nothing more.
  world.call("mojang", "POST", "/__artifacts/hold?partial=1");
  struct Released {
    ScreenWorld& world;
    ~Released() { world.call("mojang", "POST", "/__artifacts/release"); }
  } released{world};
  install_and_play(world);
  session.wait_for("return document.querySelector(\"[data-launch-view='error']\") !== null;");

  const std::string lead = world.text_of(".launch-message .failure-lead");
  EXPECT_THAT(lead, MatchesRegex("The service at 127\\.0\\.0\\.1:271[0-9][0-9] is not answering: Vantor reached other "
                                 "services, so your connection works\\. Try again later\\."));
  EXPECT_THAT(lead, testing::Not(HasSubstr("internet connection")));
  EXPECT_THAT(world.text_of(".launch-message .failure-detail"), HasSubstr("timed out: nothing arrived for 3 seconds"));
  world.keep_screenshot("file-host-not-answering");

  // The host answers again: Try again finishes the install and starts the game.
  world.call("mojang", "POST", "/__artifacts/release");
  session.click_button("Try again");
  session.wait_for("return document.querySelector(\"[data-launch-view='session']\") !== null;");
  world.stop();
}

}  // namespace
}  // namespace vantor::screens
