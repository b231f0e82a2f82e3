/*
 * Exercises keyring entries against a running Secret Service on the session bus. It covers
 * storing, replacing, reading and deleting one item per account, and how a locked default
 * collection is handled. The control helpers lock and unlock the collection, while
 * secret_tool_lookup and busctl check the service's own view from outside the launcher. Every test
 * uses the accounts test-entry and test-other, which TearDown deletes.
 */
#include "lib/keyring.hpp"

#include "keyring/secret_service_control.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace vantor {
namespace {

class KeyringEntry : public testing::Test {
 protected:
  void TearDown() override {
    keyring::delete_entry("test-entry");
    keyring::delete_entry("test-other");
  }

  // Throws the open error's text, so a failed open ends the test instead of yielding an entry.
  static keyring::Entry open(const char* account) {
    auto entry = keyring::Entry::open(account);
    if (!entry) throw std::runtime_error(entry.error().text);
    return std::move(entry).value();
  }
};

TEST_F(KeyringEntry, StoresReplacesAndDeletesOneItemPerAccount) {
  EXPECT_EQ(keyring::read_text("test-entry"), std::nullopt);
  ASSERT_TRUE(open("test-entry").write("first").ok());
  ASSERT_TRUE(open("test-other").write("other ✓").ok());
  // Writing the same account again replaces its value rather than adding a second item.
  ASSERT_TRUE(open("test-entry").write("second").ok());

  EXPECT_EQ(keyring::read_text("test-entry"), "second");
  EXPECT_EQ(keyring::read_text("test-other"), "other ✓");
  // The item is addressed by the application identifier and the account, nothing else.
  EXPECT_EQ(test::secret_tool_lookup("test-entry"), "second");

  keyring::delete_entry("test-entry");
  EXPECT_EQ(keyring::read_text("test-entry"), std::nullopt);
  EXPECT_EQ(keyring::read_text("test-other"), "other ✓");
  // Deleting what is not there is no failure.
  EXPECT_TRUE(open("test-entry").remove().ok());
}

TEST_F(KeyringEntry, AValueThatIsNotTextReadsAsNone) {
  ASSERT_TRUE(open("test-entry").write(std::string("\xff\xfe token", 8)).ok());
  // read() hands back the bytes as stored, while read_text gives nullopt for a value it does not
  // accept as text.
  auto raw = open("test-entry").read();
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(raw.value(), std::string("\xff\xfe token", 8));
  EXPECT_EQ(keyring::read_text("test-entry"), std::nullopt);
}

TEST_F(KeyringEntry, ALockedCollectionFailsAtOnceAndIsLeftAlone) {
  ASSERT_TRUE(open("test-entry").write("kept").ok());
  test::lock_default_keyring();
  // While the collection is locked, opening fails and read_text gives nullopt. delete_entry
  // removes nothing then, so the value is back after unlocking.
  auto opened = keyring::Entry::open("test-entry");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().text, "keychain unavailable: the default keyring is locked");
  EXPECT_EQ(keyring::read_text("test-entry"), std::nullopt);
  keyring::delete_entry("test-entry");
  test::unlock_default_keyring();
  EXPECT_EQ(keyring::read_text("test-entry"), "kept");
}

TEST_F(KeyringEntry, ALockedCollectionStillShowsWhetherTheItemIsThere) {
  ASSERT_TRUE(open("test-entry").write("kept").ok());
  test::lock_default_keyring();
  // holds_text answers while the collection is locked, so presence stays visible even though
  // values cannot be read.
  bool found = keyring::holds_text("test-entry");
  bool found_other = keyring::holds_text("test-other");
  test::unlock_default_keyring();
  EXPECT_TRUE(found);
  EXPECT_FALSE(found_other);
}

TEST_F(KeyringEntry, APromptTheServiceAsksForIsRefusedNotShown) {
  // Locked between the check and the store: the service answers the store with an unlock prompt.
  auto entry = open("test-entry");
  test::lock_default_keyring();
  auto stored = entry.write("value");
  test::unlock_default_keyring();
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().text, "the keyring asked to show a prompt, which the launcher never does");
  EXPECT_EQ(keyring::read_text("test-entry"), std::nullopt);
}

int open_transfer_sessions() {
  // Counts occurrences of "/session/" in the service's listed object paths; each open transfer
  // session appears as one such path.
  auto [status, tree] = test::run_process({"busctl", "--user", "--list", "tree", "org.freedesktop.secrets"});
  int sessions = 0;
  for (std::size_t at = tree.find("/session/"); at != std::string::npos; at = tree.find("/session/", at + 1)) ++sessions;
  return sessions;
}

TEST_F(KeyringEntry, LeavesNoTransferSessionOpenOnTheService) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(open("test-entry").write("value").ok());
    ASSERT_EQ(keyring::read_text("test-entry"), "value");
  }
  // The closing calls need no answer, so they may still be on their way.
  test::eventually([] { return open_transfer_sessions() == 0; }, std::chrono::seconds(10));
  EXPECT_EQ(open_transfer_sessions(), 0);
}

}  // namespace
}  // namespace vantor
