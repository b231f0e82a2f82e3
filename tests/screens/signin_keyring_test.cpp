// Signing in with the login keyring locked, in the real program with the real gnome-keyring and its
// own unlock prompt (gcr's prompter on the test display): turning the prompt away leaves the card
// saying so with "Try again"; unlocking it at the next try stores the account.

#include "keyring/secret_service_control.hpp"
#include "screens/keyring_prompt.hpp"
#include "screens/screen_world.hpp"

#include <gtest/gtest.h>

namespace vantor::screens {
namespace {

constexpr const char* kStayedLocked =
    "The system keyring stayed locked, so your account wasn't saved. Try again, and unlock the keyring when it asks.";

json device_code_answer(const std::string& user_code) {
  return {{"status", 200},
          {"json",
           {{"device_code", "device-" + user_code},
            {"user_code", user_code},
            {"verification_uri", "https://www.microsoft.com/link"},
            {"expires_in", 900},
            {"interval", 1}}}};
}

void wait_for_error(ScreenWorld& world, const std::string& text) {
  world.session().wait_for("return document.querySelector('.dc-error')?.textContent.includes(arguments[0]) ?? false;",
                           std::chrono::milliseconds(50), json::array({text}));
}

TEST(SignInScreen, ALockedKeyringShowsItsUnlockPromptAndATurnedAwayPromptCanBeTriedAgain) {
  auto& world = ScreenWorld::get();
  world.wipe();
  let_the_prompter_see_the_display();
  world.call("identity", "POST", "/__script",
             {{"devicecode", json::array({device_code_answer("LOCK-0001"), device_code_answer("LOCK-0002")})}});
  auto& session = world.start();
  world.wait_for_screen("signin");
  test::lock_default_keyring();
  // Whatever happens below, the next test finds the keyring as the harness left it.
  struct Unlocked {
    ~Unlocked() { test::unlock_default_keyring(); }
  } unlocked_afterwards;
  PromptKeyboard keyboard;

  session.click_button("Sign in with Microsoft");
  world.wait_for_text(".dc-code code", "LOCK-0001");
  world.call("identity", "POST", "/__script", {{"device_code", json::array({"success"})}});
  ASSERT_TRUE(keyboard.wait_for_prompt()) << "no unlock prompt";
  // The browser part is done: the card says that the keyring is asking, with Cancel.
  world.wait_for_text(".launch-status", "Unlock your keyring to go on");
  EXPECT_NO_THROW(session.find_button("Cancel"));
  keep_screenshots_at_player_sizes(world, "keyring-signin-asking");
  keyboard.turn_away();

  wait_for_error(world, kStayedLocked);
  EXPECT_EQ(world.screen(), "signin");
  EXPECT_EQ(world.text_of(".ms-btn"), "Try again");
  world.keep_screenshot("signin-keyring-stayed-locked");

  session.click_button("Try again");
  world.wait_for_text(".dc-code code", "LOCK-0002");
  world.call("identity", "POST", "/__script", {{"device_code", json::array({"success"})}});
  ASSERT_TRUE(keyboard.wait_for_prompt()) << "no unlock prompt";
  keyboard.unlock();

  world.wait_for_screen("library");
  auto token = world.keyring_entry("microsoft-refresh-token");
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->rfind("refresh-", 0), 0u) << *token;
}

}  // namespace
}  // namespace vantor::screens
