// A Secret Service without a default keyring (gnome-keyring started without unlocking, so no login
// keyring exists): storing would ask to create one, which is a prompt; the launcher fails instead.

#include "lib/dispatcher.hpp"
#include "lib/keyring.hpp"
#include "lib/managed_states.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

namespace vantor {
namespace {

TEST(NoDefaultKeyring, WritesFailAtOnceAndReadsFindNothing) {
  test::TestContext t;
  register_managed_states(t.states);
  auto entry = keyring::Entry::open("vantor-sessions");
  ASSERT_FALSE(entry.ok());
  EXPECT_EQ(entry.error().text, "keychain unavailable: there is no default keyring");
  auto set = run_command("vantor_session_set", {{"origin", "https://a.example"}, {"token", "t"}}, t.ctx);
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().text, "keychain unavailable: there is no default keyring");
  EXPECT_EQ(run_command("auth_has_token", json::object(), t.ctx).value(), false);
  EXPECT_EQ(run_command("vantor_session_get", {{"origin", "https://a.example"}}, t.ctx).value(), nullptr);
}

}  // namespace
}  // namespace vantor
