// The sign-in screen while Microsoft does not answer: the player can give up at once, and a request
// that never answers ends in the error phase, which says the service could not be reached and lets
// the player try again.

#include "screens/screen_world.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantor::screens {
namespace {

// The program started next waits this long for a byte before giving up (a test build only).
class ShortStall {
 public:
  explicit ShortStall(const char* seconds) { setenv("VANTOR_TEST_HTTP_STALL_SECONDS", seconds, 1); }
  ~ShortStall() { unsetenv("VANTOR_TEST_HTTP_STALL_SECONDS"); }
  ShortStall(const ShortStall&) = delete;
  ShortStall& operator=(const ShortStall&) = delete;
};

// The next device-code request is kept waiting until the identity stand-in is released.
void hold_next_device_code(ScreenWorld& world, const json& outcome = "success") {
  world.call("identity", "POST", "/__script", {{"devicecode", json::array({{{"outcome", outcome}, {"hold", true}}})}});
}

void release_held(ScreenWorld& world) { world.call("identity", "POST", "/__release"); }

TEST(SignInWaits, CancelWhileConnectingReturnsToTheWelcomeAndAFreshStartWorks) {
  auto& world = ScreenWorld::get();
  world.wipe();
  hold_next_device_code(world);
  auto& session = world.start();
  world.wait_for_screen("signin");

  session.click_button("Sign in with Microsoft");
  world.wait_for_text(".signin-title", "Connecting to Microsoft");
  world.keep_screenshot("signin-connecting-cancel");
  session.click_button("Cancel");
  world.wait_for_text(".signin-title", "Welcome to Vantor");
  EXPECT_EQ(session.run("return document.querySelector('.dc-error') === null;"), true) << "a cancel is no error";

  // The late answer of the abandoned request changes nothing.
  release_held(world);
  world.wait_for_text(".ms-btn", "Sign in with Microsoft");
  EXPECT_EQ(world.text_of(".signin-title"), "Welcome to Vantor");

  // A new start asks for a new code and shows it.
  session.click_button("Sign in with Microsoft");
  world.wait_for_text(".dc-code code", "CODE2");
}

TEST(SignInWaits, ADeviceCodeRequestThatNeverAnswersEndsInTheErrorPhase) {
  auto& world = ScreenWorld::get();
  world.wipe();
  ShortStall stall("3");
  hold_next_device_code(world);
  auto& session = world.start();
  world.wait_for_screen("signin");

  session.click_button("Sign in with Microsoft");
  world.wait_for_text(".signin-title", "Connecting to Microsoft");
  // Within the script time-out (30 s), far beyond the 3 s stall.
  session.wait_for("return document.querySelector('.dc-error')?.textContent.includes(arguments[0]);",
                   std::chrono::milliseconds(50), json::array({"timed out: nothing arrived for 3 seconds"}));
  const std::string shown = world.text_of(".dc-error");
  EXPECT_NE(shown.find("request device code: error sending request for url (https://127.0.0.1:27101/"), std::string::npos)
      << shown;
  // The directory answered at start-up: the connection works, and Microsoft's host is the one not answering.
  EXPECT_NE(shown.find("The service at 127.0.0.1:27101 is not answering: Vantor reached other services, so your connection "
                       "works. Try again later."),
            std::string::npos)
      << shown;
  world.keep_screenshot("signin-device-code-timed-out");
  release_held(world);

  // Trying again with Microsoft answering shows the code.
  session.click_button("Try again");
  world.wait_for_text(".dc-code code", "CODE2");
}

}  // namespace
}  // namespace vantor::screens
