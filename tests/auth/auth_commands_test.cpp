#include "auth/identity_stand_in.hpp"
#include "auth/refresh_token.hpp"
#include "vantor/build_settings.hpp"

#include <gtest/gtest.h>

namespace vantor {
namespace {

class AuthCommands : public testing::Test {
 protected:
  void TearDown() override { auth::delete_refresh_token(); }
  test::TestContext t{test::with_managed_states};
};

TEST_F(AuthCommands, SpeakToTheConfiguredIdentityPlatform) {
  // The build setting of a test build points at this port.
  ASSERT_EQ(settings::kMicrosoftIdentityBaseUrl, "https://127.0.0.1:27101");
  test::IdentityStandIn identity(27101);
  identity.script({{"device_code", {"success"}}});
  EXPECT_EQ(t.call("auth_has_token").value(), false);
  auto info = t.call("auth_device_start", {{"clientId", "c"}, {"scope", "XboxLive.signin offline_access"}});
  ASSERT_TRUE(info.ok()) << info.error().text;
  EXPECT_EQ(info.value()["userCode"], "CODE1");
  EXPECT_EQ(dump_compact(t.call("auth_device_poll", {{"clientId", "c"}}).value()), R"({"status":"complete"})");
  EXPECT_EQ(t.call("auth_has_token").value(), true);
  EXPECT_EQ(t.call("auth_acquire_access_token", {{"clientId", "c"}, {"scope", "s"}}).value(), "access-3");
  EXPECT_EQ(t.call("auth_sign_out").value(), nullptr);
  EXPECT_EQ(t.call("auth_has_token").value(), false);
  EXPECT_EQ(t.call("auth_acquire_access_token", {{"clientId", "c"}, {"scope", "s"}}).value(), nullptr);
  // Signing out with nothing stored is as quiet.
  EXPECT_EQ(t.call("auth_sign_out").value(), nullptr);
}

TEST_F(AuthCommands, ReadTheirArguments) {
  auto missing = t.call("auth_device_start", {{"clientId", "c"}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text,
            "invalid args `scope` for command `auth_device_start`: command auth_device_start missing required key scope");
  auto ill_typed = t.call("auth_device_poll", {{"clientId", 7}});
  ASSERT_FALSE(ill_typed.ok());
  EXPECT_EQ(ill_typed.error().text, "invalid args `clientId` for command `auth_device_poll`: invalid type: integer `7`, expected a string");
}

}  // namespace
}  // namespace vantor
