// A player who signed in before starts with the login keyring locked, in the real program with the
// real gnome-keyring and its own unlock prompt: while the prompt is up the account says the keyring
// is asking; once it is turned away the launcher does not bring it up again on its own, the account
// says its name stayed unknown, and every screen that needs the keyring shows why in its error box
// with Try again. The player's Try again brings the prompt back, the screen says the keyring is
// asking (with Cancel), and unlocking it lets the screen go on and the account show its name.

#include "keyring/secret_service_control.hpp"
#include "screens/keyring_prompt.hpp"
#include "screens/screen_world.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantor::screens {
namespace {

constexpr const char* kAsking = "Unlock your keyring to go on";
constexpr const char* kStayedLocked =
    "The system keyring stayed locked, so Vantor can't use your account. Try again, and unlock the keyring when it asks.";
constexpr const char* kDismissed = "keychain unavailable: the keyring's unlock prompt was dismissed";

// The texts of the buttons the selector finds.
json buttons(ScreenWorld& world, const std::string& selector) {
  return world.session().run("return [...document.querySelectorAll(arguments[0])].map((b) => b.textContent.trim());",
                             json::array({selector}));
}

TEST(KeyringLocked, APromptTurnedAwayIsNotAskedAgainUntilThePlayerTriesAgain) {
  auto& world = ScreenWorld::get();
  world.wipe();
  let_the_prompter_see_the_display();
  world.list_alpha_on_the_linked_server();
  world.remember_sign_in();
  // A loadout installed before, whose update check needs the server's session (and so the account).
  write_library_of_one(world, "pack", world.linked_origin(), "Alpha pack", "alpha-pack-2");
  test::lock_default_keyring();
  // Whatever happens below, the next test finds the keyring as the harness left it.
  struct Unlocked {
    ~Unlocked() { test::unlock_default_keyring(); }
  } unlocked_afterwards;
  PromptKeyboard keyboard;

  // 1. The start restores the account: the keyring asks, and the account says so.
  auto& session = world.start();
  world.wait_for_screen("library");
  ASSERT_TRUE(keyboard.wait_for_prompt()) << "no unlock prompt at the start";
  world.wait_for_text(".lw-sidebar .acct small", kAsking);
  keep_screenshots_at_player_sizes(world, "keyring-start-asking");

  // 2. Turned away: the account says its name stayed unknown, and no prompt comes back.
  keyboard.turn_away();
  world.wait_for_text(".lw-sidebar .acct small", "Keyring locked");
  EXPECT_EQ(world.text_of(".lw-sidebar .acct b"), "Signed in");
  keep_screenshots_at_player_sizes(world, "keyring-library-locked");

  // 3. Settings says so too, with Try again.
  session.click_button("Settings");
  world.wait_for_screen("settings");
  world.wait_for_text(".set-keyring .failure-lead", kStayedLocked);
  EXPECT_EQ(world.text_of(".set-account .acct small"), "Keyring locked");
  EXPECT_EQ(buttons(world, ".set-keyring button"), json::array({"Try again"}));
  keep_screenshots_at_player_sizes(world, "keyring-settings-locked", ".set-keyring");

  // 4. A Play needs the account: it fails at once in the launching screen's error box. Had the
  // launcher asked again, the screen would wait on a prompt instead.
  session.click_button("Servers");
  world.wait_for_screen("library");
  session.click_button("Play Alpha pack");
  world.wait_for_screen("launching");
  world.wait_for_text(".launch-message .failure-lead", kStayedLocked);
  EXPECT_EQ(world.text_of(".launch-message .failure-detail"), kDismissed);
  EXPECT_EQ(buttons(world, ".launch-actions button"), json::array({"Try again", "Back to library"}));
  EXPECT_FALSE(keyboard.prompt_shown());
  keep_screenshots_at_player_sizes(world, "keyring-launch-locked");
  session.click_button("Back to library");
  world.wait_for_screen("library");

  // 5. A play link's loadout needs a link to its server, which needs the account: the confirm
  // screen shows why at once, with Try again, and asks nothing.
  hand_over(play_link("lean", world.linked_origin()));
  world.wait_for_screen("confirm");
  world.wait_for_text(".cf-failed .failure-lead", kStayedLocked);
  EXPECT_EQ(buttons(world, ".cf-failed .cf-actions button"), json::array({"Try again", "Cancel"}));
  EXPECT_FALSE(keyboard.prompt_shown());
  keep_screenshots_at_player_sizes(world, "keyring-confirm-locked");

  // 6. Try again: the keyring asks again, and the screen says so, with Cancel, which leaves.
  session.click_button("Try again");
  ASSERT_TRUE(keyboard.wait_for_prompt()) << "Try again brought up no prompt";
  world.wait_for_text(".cf-keyring .cf-heading", kAsking);
  keep_screenshots_at_player_sizes(world, "keyring-confirm-asking");
  session.click_button("Cancel");
  world.wait_for_screen("library");
  keyboard.turn_away();
  world.wait_for_text(".lw-sidebar .acct small", "Keyring locked");

  // 7. The link again, Try again, and this time the player unlocks the keyring: the loadout
  // resolves, and the account shows its name.
  hand_over(play_link("lean", world.linked_origin()));
  world.wait_for_screen("confirm");
  world.wait_for_text(".cf-failed .failure-lead", kStayedLocked);
  session.click_button("Try again");
  world.wait_for_text(".cf-keyring .cf-heading", kAsking);
  keyboard.unlock();
  world.wait_for_text(".cf-title", "Alpha lean");
  session.press(e2e::keys::kEscape);
  world.wait_for_screen("library");
  world.wait_for_text(".lw-sidebar .acct .who b", "Tester");
  EXPECT_EQ(world.text_of(".lw-sidebar .acct small"), "Microsoft account");
  world.stop();
}

}  // namespace
}  // namespace vantor::screens
