#include "auth/auth_state.hpp"
#include "auth/refresh_token.hpp"
#include "sessions/session_commands.hpp"
#include "instance/deep_tree.hpp"
#include "support/test_support.hpp"
#include "vantor/build_settings.hpp"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>

namespace vantor {
namespace {

namespace fs = std::filesystem;

// Root passes over permission bits by capabilities of its own. The calling thread lays those down
// for the scope (a thread's capabilities are its own), so a folder the launcher may not write stops
// root as it stops a player; a process without them is unchanged.
class WithoutPermissionOverrides {
 public:
  WithoutPermissionOverrides() {
    if (syscall(SYS_capget, &header_, saved_) != 0) throw std::runtime_error("capget failed");
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) lowered[cap / 32].effective &= ~(1u << (cap % 32));
    if (syscall(SYS_capset, &header_, lowered) != 0) throw std::runtime_error("capset failed");
  }
  ~WithoutPermissionOverrides() { syscall(SYS_capset, &header_, saved_); }
  WithoutPermissionOverrides(const WithoutPermissionOverrides&) = delete;
  WithoutPermissionOverrides& operator=(const WithoutPermissionOverrides&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
};

class RemoveAllData : public testing::Test {
 protected:
  void TearDown() override {
    auth::delete_refresh_token();
    sessions::delete_sessions();
  }
  fs::path cache_jar() const { return home.root() / "cache" / std::string(settings::kAppId) / "cookies.json"; }
  test::ScopedDataHome home;
  test::TestContext t{test::with_managed_states};
};

TEST_F(RemoveAllData, ForgetsTheSignInTheSessionsAndTheDataDirectory) {
  ASSERT_TRUE(auth::store_refresh_token("refresh").ok());
  ASSERT_TRUE(t.call("vantor_session_set", {{"origin", "https://a.example"}, {"token", "t"}}).ok());
  t.states.get<auth::AuthState>().replace_device_code("device");
  test::write_file(home.data_dir() / "instances" / "pack" / "mods" / "a.jar", "jar");
  test::write_file(cache_jar(), "{}");

  EXPECT_EQ(t.call("remove_all_data").value(), nullptr);

  EXPECT_FALSE(fs::exists(home.data_dir()));
  EXPECT_EQ(t.call("auth_has_token").value(), false);
  EXPECT_EQ(t.call("vantor_session_get", {{"origin", "https://a.example"}}).value(), nullptr);
  EXPECT_FALSE(t.states.get<auth::AuthState>().pending().has_value());
  // The cookie jar in the cache directory is not data of the player's.
  EXPECT_TRUE(fs::exists(cache_jar()));
}

TEST_F(RemoveAllData, WithoutADataDirectoryStillDeletesTheKeyringEntries) {
  ASSERT_TRUE(auth::store_refresh_token("refresh").ok());
  ASSERT_FALSE(fs::exists(home.data_dir()));
  EXPECT_EQ(t.call("remove_all_data").value(), nullptr);
  EXPECT_EQ(auth::load_refresh_token(), std::nullopt);
}

TEST_F(RemoveAllData, AFailedRemovalIsReported) {
  test::write_file(home.data_dir() / "locked" / "file", "x");
  fs::permissions(home.data_dir() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  Result<Reply> removed = Reply();
  {
    WithoutPermissionOverrides as_a_player;
    removed = t.call("remove_all_data");
  }
  ASSERT_FALSE(removed.ok());
  // The sign-in is gone already; the text says what is not.
  EXPECT_EQ(removed.error().text, "remove data: Permission denied (os error 13); still in " + home.data_dir().string() +
                                      ": locked (the sign-in and server sessions are already forgotten)");
  fs::permissions(home.data_dir() / "locked", fs::perms::owner_all);
}

TEST_F(RemoveAllData, RemovesFoldersDeeperThanTheDescriptorsAllowedAndNoLinkTarget) {
  test::TempDir outside;
  test::write_file(outside.path() / "keep", "outside");
  test::make_deep_tree(home.data_dir() / "instances" / "pack" / "saves", {.depth = 1500, .name = "d", .link_out_at = {1, 750, 1500}},
                       outside.path());
  test::make_deep_tree(home.data_dir() / "instances" / "long", {.depth = 30, .name = std::string(250, 'n')}, outside.path());
  ASSERT_TRUE(auth::store_refresh_token("refresh").ok());
  Result<Reply> removed = Reply();
  {
    test::ScopedOpenFileLimit limit(128);
    removed = t.call("remove_all_data");
  }
  ASSERT_TRUE(removed.ok()) << removed.error().text;
  EXPECT_FALSE(fs::exists(home.data_dir()));
  EXPECT_EQ(test::read_file(outside.path() / "keep"), "outside");
  EXPECT_EQ(auth::load_refresh_token(), std::nullopt);
}

TEST_F(RemoveAllData, ADataDirectoryThatIsALinkLosesTheLinkOnly) {
  test::TempDir elsewhere;
  test::write_file(elsewhere.path() / "settings.json", "{}");
  fs::create_directories(home.data_dir().parent_path());
  fs::create_directory_symlink(elsewhere.path(), home.data_dir());
  EXPECT_EQ(t.call("remove_all_data").value(), nullptr);
  EXPECT_FALSE(fs::exists(fs::symlink_status(home.data_dir())));
  EXPECT_EQ(test::read_file(elsewhere.path() / "settings.json"), "{}");
}

}  // namespace
}  // namespace vantor
