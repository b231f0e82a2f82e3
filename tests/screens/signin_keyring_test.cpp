// Signing in with the login keyring locked, in the real program with the real gnome-keyring and its
// own unlock prompt (gcr's prompter on the test display): turning the prompt away leaves the card
// saying so with "Try again"; unlocking it at the next try stores the account.

#include "keyring/secret_service_control.hpp"
#include "screens/screen_world.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

// Last: Xlib's macros (None, Status, True) would reach into the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vantor::screens {
namespace {

using std::chrono::seconds;

constexpr const char* kStayedLocked =
    "The system keyring stayed locked, so your account wasn't saved. Try again, and unlock the keyring when it asks.";
constexpr const char* kHarnessPassword = "vantor-test";  // tests/run-in-session unlocks with it

json device_code_answer(const std::string& user_code) {
  return {{"status", 200},
          {"json",
           {{"device_code", "device-" + user_code},
            {"user_code", user_code},
            {"verification_uri", "https://www.microsoft.com/link"},
            {"expires_in", 900},
            {"interval", 1}}}};
}

// The bus starts the keyring's prompter on demand, with the bus's own environment: it has to know
// the test display to show a window there.
void let_the_prompter_see_the_display() {
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  GVariantBuilder environment;
  g_variant_builder_init(&environment, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&environment, "{ss}", "DISPLAY", display);
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "UpdateActivationEnvironment",
                                                g_variant_new("(a{ss})", &environment), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  g_object_unref(bus);
}

// The player at the keyboard of the test display.
class Keyboard {
 public:
  Keyboard() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) throw std::runtime_error("no X display");
  }
  ~Keyboard() { XCloseDisplay(display_); }
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Whether the keyboard focus is in a window of the keyring's prompter.
  bool prompt_has_focus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    for (Window at = focus; at != 0 && at != PointerRoot;) {
      XClassHint hint{};
      if (XGetClassHint(display_, at, &hint) != 0) {
        bool prompter = std::string(hint.res_name != nullptr ? hint.res_name : "") == "gcr-prompter";
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (prompter) return true;
      }
      Window root = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      if (XQueryTree(display_, at, &root, &parent, &children, &count) == 0) break;
      if (children != nullptr) XFree(children);
      if (at == root) break;
      at = parent;
    }
    return false;
  }

  void press(KeySym key) {
    KeyCode code = XKeysymToKeycode(display_, key);
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
    XSync(display_, False);
  }

  void type(std::string_view text) {
    for (char c : text) press(c == '-' ? XK_minus : static_cast<KeySym>(c));
  }

 private:
  Display* display_;
};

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
  Keyboard keyboard;

  session.click_button("Sign in with Microsoft");
  world.wait_for_text(".dc-code code", "LOCK-0001");
  world.call("identity", "POST", "/__script", {{"device_code", json::array({"success"})}});
  ASSERT_TRUE(test::eventually([&] { return keyboard.prompt_has_focus(); }, seconds(30))) << "no unlock prompt";
  keyboard.press(XK_Escape);

  wait_for_error(world, kStayedLocked);
  EXPECT_EQ(world.screen(), "signin");
  EXPECT_EQ(world.text_of(".ms-btn"), "Try again");
  world.keep_screenshot("signin-keyring-stayed-locked");

  session.click_button("Try again");
  world.wait_for_text(".dc-code code", "LOCK-0002");
  world.call("identity", "POST", "/__script", {{"device_code", json::array({"success"})}});
  ASSERT_TRUE(test::eventually([&] { return keyboard.prompt_has_focus(); }, seconds(30))) << "no unlock prompt";
  keyboard.type(kHarnessPassword);
  keyboard.press(XK_Return);

  world.wait_for_screen("library");
  auto token = world.keyring_entry("microsoft-refresh-token");
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->rfind("refresh-", 0), 0u) << *token;
}

}  // namespace
}  // namespace vantor::screens
