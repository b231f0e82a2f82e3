// The sign-in and settings screens in the real program: a first start signs in through the identity
// stand-in's device flow, the settings screen shows the shell's version and keeps a change across a
// restart, and "Remove all data" really removes the data and ends on the sign-in screen.

#include "screens/screen_world.hpp"
#include "vantor/build_settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace vantor::screens {
namespace {

using std::chrono::seconds;

constexpr const char* kVerificationUri = "https://www.microsoft.com/link";

// A device-code answer with a one-second interval, so the test waits for polls, not for minutes.
json device_code_answer(const std::string& user_code) {
  return {{"status", 200},
          {"json",
           {{"device_code", "device-" + user_code},
            {"user_code", user_code},
            {"verification_uri", kVerificationUri},
            {"expires_in", 900},
            {"interval", 1},
            {"message", "To sign in, open the page and enter the code " + user_code + "."}}}};
}

// The data folder as the settings screen shows it: the first two pieces, "…" and the last.
std::string shortened(const std::string& path) {
  std::vector<std::string> pieces;
  for (const auto& piece : fs::path(path)) {
    if (piece != "/" && !piece.empty()) pieces.push_back(piece.string());
  }
  if (pieces.size() <= 3) return path;
  return pieces[0] + "/" + pieces[1] + "/…/" + pieces.back();
}

void open_settings(ScreenWorld& world) {
  world.session().click_button("Settings");
  world.wait_for_screen("settings");
}

TEST(SignInScreen, AFirstStartSignsInWithTheDeviceCodeAndShowsTheProfile) {
  auto& world = ScreenWorld::get();
  world.wipe();
  world.call("identity", "POST", "/__script", {{"devicecode", json::array({device_code_answer("VNTR-2048")})}});
  auto& session = world.start();
  world.wait_for_screen("signin");
  world.wait_for_text(".signin-title", "Welcome to Vantor");
  world.keep_screenshot("signin-first-start");

  session.click_button("Sign in with Microsoft");
  world.wait_for_text(".dc-code code", "VNTR-2048");
  EXPECT_EQ(world.text_of(".dc-url"), kVerificationUri);
  world.keep_screenshot("signin-awaiting-code");
  // The screen never opens the page on its own.
  EXPECT_TRUE(world.xdg_open_calls().empty());

  session.click_button("Open the sign-in page");
  ASSERT_TRUE(test::eventually([&] { return !world.xdg_open_calls().empty(); }, seconds(10)));
  EXPECT_EQ(world.xdg_open_calls(), (std::vector<std::vector<std::string>>{{kVerificationUri}}));
  // Still waiting for the player in the browser: the polls so far were "pending".
  EXPECT_EQ(world.screen(), "signin");

  // The player finishes in the browser; the next poll completes and the chain runs to the profile.
  world.call("identity", "POST", "/__script", {{"device_code", json::array({"success"})}});
  world.wait_for_screen("library");
  world.wait_for_text(".acct .who b", "Tester");
  auto token = world.keyring_entry("microsoft-refresh-token");
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->rfind("refresh-", 0), 0u) << *token;
  world.keep_screenshot("signin-done-library");
}

TEST(SettingsScreen, ShowsTheShellsVersionAndAChangedSettingSurvivesARestart) {
  auto& world = ScreenWorld::get();
  world.wipe();
  world.remember_sign_in();
  auto& session = world.start();
  world.wait_for_screen("library");
  open_settings(world);
  world.wait_for_text(".set-update-ver", "v0.81.0");
  world.wait_for_text(".set-account .who b", "Tester");
  // The data folder as the shell names it, shortened, with the whole path as its tooltip.
  const std::string dir = world.data_dir().string();
  session.wait_for("const f = document.querySelector('.set-dir-field input'); return f && f.title === arguments[0];",
                   std::chrono::milliseconds(50), json::array({dir}));
  EXPECT_EQ(session.run("return document.querySelector('.set-dir-field input').value;"), shortened(dir));

  session.click_button("System");
  // A press in the middle of the slider (9 GB), a drag to the right, then one key to the left.
  session.drag(".ram-stick", 32, 0, 4);
  session.press(e2e::keys::kArrowLeft);
  session.type(".set-jvm-field input", "-Xss4M -Dvantor.test=\"a b\"");
  world.wait_for_text(".ram-val", "10GB");
  ASSERT_TRUE(test::eventually([&] {
    json file = world.settings_file();
    return file.is_object() && file.value("jvmArgs", "") == "-Xss4M -Dvantor.test=\"a b\"";
  }));
  json stored = world.settings_file();
  EXPECT_EQ(stored["javaRuntime"], "system");
  EXPECT_EQ(stored["memoryGb"], 10);
  world.keep_screenshot("settings-changed");

  session.click_button("Open");
  ASSERT_TRUE(test::eventually([&] { return !world.xdg_open_calls().empty(); }, seconds(10)));
  EXPECT_EQ(world.xdg_open_calls(), (std::vector<std::vector<std::string>>{{dir}}));

  world.stop();
  auto& again = world.start();
  world.wait_for_screen("library");
  open_settings(world);
  world.wait_for_text(".ram-val", "10GB");
  EXPECT_EQ(world.text_of("[aria-label='Java runtime'] .on"), "System");
  EXPECT_EQ(again.run("return document.querySelector('.set-jvm-field input').value;"), "-Xss4M -Dvantor.test=\"a b\"");
}

TEST(SettingsScreen, RemoveAllDataAfterTheConfirmationRemovesTheDataAndTheKeyringEntries) {
  auto& world = ScreenWorld::get();
  world.wipe();
  world.remember_sign_in();
  auto [status, out] = test::run_process(
      {"sh", "-c",
       "printf %s '{}' | secret-tool store --label='Vantor Launcher' service '" + std::string(settings::kAppId) +
           "' account vantor-sessions"});
  ASSERT_EQ(status, 0) << out;
  auto& session = world.start();
  world.wait_for_screen("library");
  open_settings(world);
  session.click_button("Per server");
  ASSERT_TRUE(test::eventually([&] { return world.settings_file().is_object(); }));
  ASSERT_TRUE(fs::exists(world.data_dir()));
  world.keep_screenshot("settings-before-remove");

  const std::string confirmation =
      "Remove all Vantor data? This deletes every downloaded runtime, instance, mod, and world save, and signs you "
      "out. This cannot be undone.";
  session.click_button("Remove…");
  EXPECT_EQ(session.alert_text(), confirmation);
  session.dismiss_alert();
  EXPECT_EQ(world.screen(), "settings");
  EXPECT_TRUE(fs::exists(world.data_dir() / "settings.json"));
  EXPECT_TRUE(world.keyring_entry("microsoft-refresh-token").has_value());

  session.click_button("Remove…");
  EXPECT_EQ(session.alert_text(), confirmation);
  session.accept_alert();
  world.wait_for_screen("signin");
  world.wait_for_text(".signin-title", "Welcome to Vantor");
  // Nothing of the player's is left; WebKit's own folder stays while it runs, and WebKit empties it.
  std::error_code ec;
  for (fs::directory_iterator it(world.data_dir(), ec), end; !ec && it != end; it.increment(ec)) {
    EXPECT_EQ(it->path().filename(), "webkit");
  }
  EXPECT_FALSE(world.keyring_entry("microsoft-refresh-token").has_value());
  EXPECT_FALSE(world.keyring_entry("vantor-sessions").has_value());
  world.keep_screenshot("signin-after-remove");
}

}  // namespace
}  // namespace vantor::screens
