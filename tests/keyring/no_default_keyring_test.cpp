// A Secret Service without a default keyring (gnome-keyring started without unlocking, so no login
// keyring exists): storing would ask to create one, which is a prompt; the launcher fails instead.

#include "auth/auth_state.hpp"
#include "auth/identity_stand_in.hpp"
#include "auth/sign_in.hpp"
#include "lib/keyring.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

namespace vantor {
namespace {

TEST(NoDefaultKeyring, WritesFailAtOnceAndReadsFindNothing) {
  test::TestContext t{test::with_managed_states};
  auto entry = keyring::Entry::open("vantor-sessions");
  ASSERT_FALSE(entry.ok());
  EXPECT_EQ(entry.error().text, "keychain unavailable: there is no default keyring");
  auto set = t.call("vantor_session_set", {{"origin", "https://a.example"}, {"token", "t"}});
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().text, "keychain unavailable: there is no default keyring");
  EXPECT_EQ(t.call("auth_has_token").value(), false);
  // Without a keyring nothing tells whether a session is stored: never "not linked".
  auto get = t.call("vantor_session_get", {{"origin", "https://a.example"}});
  ASSERT_FALSE(get.ok());
  EXPECT_EQ(get.error().text, "keychain unavailable: there is no default keyring");
}

// No keyring to unlock: the sign-in's commands say so as before, and never bring up a prompt.
TEST(NoDefaultKeyring, ACompletedSignInSaysThereIsNoKeyring) {
  test::IdentityStandIn identity;
  auth::AuthState state;
  ASSERT_TRUE(auth::start_device_sign_in(state, identity.base_url(), "c", "s").ok());
  identity.script({{"device_code", {"success"}}});
  auto polled = auth::poll_device_sign_in(state, identity.base_url(), "c");
  ASSERT_FALSE(polled.ok());
  EXPECT_EQ(polled.error().text, "keychain unavailable: there is no default keyring");
  EXPECT_TRUE(state.pending().has_value());
  EXPECT_EQ(auth::acquire_access_token(state, identity.base_url(), "c", "s").value(), nullptr);
}

}  // namespace
}  // namespace vantor
