// A locked default keyring, served by a Secret Service stand-in on the test's own session bus:
// the synchronous commands answer at once and never prompt, the sign-in's asynchronous commands
// bring up the keyring's unlock prompt and follow the player's answer.

#include "auth/auth_state.hpp"
#include "auth/identity_stand_in.hpp"
#include "auth/refresh_token.hpp"
#include "auth/sign_in.hpp"
#include "keyring/secret_service_stand_in.hpp"
#include "lib/keyring.hpp"
#include "support/test_support.hpp"

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>
#include <vector>

namespace vantor {
namespace {

using Answer = test::StandInSecretService::Answer;

// The client id every sign-in and refresh in these tests sends.
constexpr const char* kClient = "00000000-0000-0000-0000-0000000000c1";
constexpr const char* kScope = "XboxLive.signin offline_access";
// The account under which the refresh token is stored; the tests seed it with put.
constexpr const char* kAccount = "microsoft-refresh-token";
// The launcher's error texts for a keyring left locked without asking and for a dismissed prompt;
// tests compare them exactly.
constexpr const char* kLockedText = "keychain unavailable: the default keyring is locked";
constexpr const char* kDismissedText = "keychain unavailable: the keyring's unlock prompt was dismissed";

class LockedKeyring : public testing::Test {
 protected:
  void SetUp() override { identity().reset(); }

  static const test::IdentityStandIn& identity() {
    // Started on first use and kept for the whole run; SetUp resets it before each test.
    static const test::IdentityStandIn started;
    return started;
  }

  // These call the auth functions directly with the fixture's state, without going through
  // commands.
  Result<Reply> start() { return auth::start_device_sign_in(state, identity().base_url(), kClient, kScope); }
  Result<Reply> poll() { return auth::poll_device_sign_in(state, identity().base_url(), kClient); }
  Result<Reply> acquire() { return auth::acquire_access_token(state, identity().base_url(), kClient, kScope); }

  // What the prompt watch heard, in order.
  keyring::PromptWatch watch() {
    // Each call records whether the prompt went up (true) or down (false). The mutex is there
    // because the watch fires on a test's async thread while shown() reads on the main one.
    return [this](bool up) {
      std::lock_guard lock(heard_mutex);
      heard.push_back(up);
    };
  }
  std::vector<bool> shown() {
    std::lock_guard lock(heard_mutex);
    return heard;
  }

  // Gives one comparable string: the compact JSON of a value, or "rejected: " plus the error text.
  static std::string reply_text(const Result<Reply>& reply) {
    return reply.ok() ? dump_compact(reply.value()) : "rejected: " + reply.error().text;
  }

  test::StandInSecretService keyring;
  test::TestContext t{test::with_managed_states};
  auth::AuthState state;
  std::mutex heard_mutex;
  std::vector<bool> heard;
};

struct HasTokenCase {
  const char* name;
  bool locked;
  bool stored;
};

class HasToken : public LockedKeyring, public testing::WithParamInterface<HasTokenCase> {};

// A second item under another account checks that the lookup matches on the account. In every case
// the lock must stay as set, and Unlock and Prompt must never be called.
TEST_P(HasToken, FindsTheItemWithoutUnlockingOrPrompting) {
  if (GetParam().stored) keyring.put(kAccount, "refresh-0");
  keyring.put("someone-else", "x");
  if (GetParam().locked) keyring.lock();
  EXPECT_EQ(t.call("auth_has_token").value(), GetParam().stored);
  EXPECT_EQ(keyring.locked(), GetParam().locked);
  EXPECT_EQ(keyring.calls("Unlock"), 0);
  EXPECT_EQ(keyring.prompts_shown(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, HasToken,
                         testing::Values(HasTokenCase{"locked_with_item", true, true},
                                         HasTokenCase{"locked_without_item", true, false},
                                         HasTokenCase{"unlocked_with_item", false, true},
                                         HasTokenCase{"unlocked_without_item", false, false}),
                         [](const auto& info) { return info.param.name; });

// Per-answer expectations for the refresh test and the sign-in test.
struct PromptCase {
  const char* name;
  Answer answer;
  const char* acquired;  // the refresh's reply
  int refreshes;         // requests the identity platform got
  const char* stored_after_refresh;
  const char* polled;  // the completing poll's reply
  std::optional<std::string> stored_after_poll;
  bool code_kept;
};

class AnsweredPrompt : public LockedKeyring, public testing::WithParamInterface<PromptCase> {};

// Grant gives one refresh request, the new refresh token stored and the keyring unlocked. Dismiss
// gives no request, the old token kept and the keyring still locked. Either way the single prompt
// ends closed.
TEST_P(AnsweredPrompt, DecidesWhetherTheRefreshRuns) {
  keyring.put(kAccount, "refresh-0");
  keyring.lock();
  keyring.answer_prompts(GetParam().answer);
  EXPECT_EQ(reply_text(acquire()), GetParam().acquired);
  EXPECT_EQ(keyring.prompts_shown(), 1);
  EXPECT_EQ(keyring.prompts_open(), 0);
  EXPECT_EQ(keyring.locked(), GetParam().answer == Answer::dismiss);
  EXPECT_EQ(identity().requests(test::kTokenPath).size(), static_cast<std::size_t>(GetParam().refreshes));
  // A dismissed prompt is no sign-out: the token stays for the next try.
  EXPECT_EQ(keyring.secret(kAccount), GetParam().stored_after_refresh);
}

// Granted, the completing poll stores the new token and clears the pending sign-in. Dismissed,
// nothing is stored and the pending sign-in stays.
TEST_P(AnsweredPrompt, DecidesWhetherTheCompletedSignInIsStored) {
  keyring.lock();
  keyring.answer_prompts(GetParam().answer);
  ASSERT_TRUE(start().ok());
  identity().script({{"device_code", {"success"}}});
  EXPECT_EQ(reply_text(poll()), GetParam().polled);
  EXPECT_EQ(keyring.prompts_shown(), 1);
  EXPECT_EQ(keyring.secret(kAccount), GetParam().stored_after_poll);
  EXPECT_EQ(state.pending().has_value(), GetParam().code_kept);
}

INSTANTIATE_TEST_SUITE_P(
    Both, AnsweredPrompt,
    testing::Values(PromptCase{"granted", Answer::grant, R"("access-1")", 1, "refresh-1", R"({"status":"complete"})",
                               "refresh-2", false},
                    PromptCase{"dismissed", Answer::dismiss, "rejected: keychain unavailable: the keyring's unlock prompt was dismissed",
                               0, "refresh-0", "rejected: keychain unavailable: the keyring's unlock prompt was dismissed",
                               std::nullopt, true}),
    [](const auto& info) { return info.param.name; });

// Prompts are held, so the poll, on its own thread, stays blocked on the open prompt while other
// commands run.
TEST_F(LockedKeyring, AnotherCommandAnswersWhileThePromptIsOpen) {
  keyring.lock();
  keyring.hold_prompts();
  ASSERT_TRUE(start().ok());
  identity().script({{"device_code", {"success"}}});
  auto polled = std::async(std::launch::async, [this] { return poll(); });
  ASSERT_TRUE(keyring.wait_for_prompts_shown(1));

  // The synchronous commands answer from the locked keyring while the player has not answered.
  EXPECT_EQ(t.call("auth_has_token").value(), false);
  // The session lookup refuses with the locked text instead of asking, and opens no second prompt.
  auto session = t.call("vantor_session_get", {{"origin", "https://a.example"}});
  ASSERT_FALSE(session.ok());
  EXPECT_EQ(session.error().text, kLockedText);
  EXPECT_EQ(keyring.prompts_open(), 1);
  EXPECT_EQ(keyring.prompts_shown(), 1);

  // The release grants, the default answer, so the held poll finishes and stores the token.
  keyring.release_prompts();
  EXPECT_EQ(reply_text(polled.get()), R"({"status":"complete"})");
  EXPECT_EQ(t.call("auth_has_token").value(), true);
}

TEST_F(LockedKeyring, SessionsAnswerAtOnceWhileLockedAndWorkOnceUnlocked) {
  keyring.put(kAccount, "refresh-0");
  keyring.lock();
  for (const auto& [command, args] :
       {std::pair{"vantor_session_get", json{{"origin", "https://a.example"}}},
        std::pair{"vantor_session_set", json{{"origin", "https://a.example"}, {"token", "t-a"}}},
        std::pair{"vantor_session_clear", json{{"origin", "https://a.example"}}}}) {
    auto answer = t.call(command, args);
    ASSERT_FALSE(answer.ok()) << command;
    EXPECT_EQ(answer.error().text, kLockedText) << command;
  }
  EXPECT_EQ(keyring.calls("Unlock"), 0);

  ASSERT_EQ(reply_text(acquire()), R"("access-1")");  // the player unlocks it for the refresh
  ASSERT_TRUE(t.call("vantor_session_set", {{"origin", "https://a.example"}, {"token", "t-a"}}).ok());
  EXPECT_EQ(t.call("vantor_session_get", {{"origin", "https://a.example"}}).value(), "t-a");
  EXPECT_EQ(keyring.secret("vantor-sessions"), R"({"https://a.example":"t-a"})");
}

// The second refresh starts while the first waits on a held prompt and must share that prompt.
// Each gets a token, in either order, hence a set.
TEST_F(LockedKeyring, TwoCommandsThatNeedItShareOnePrompt) {
  keyring.put(kAccount, "refresh-0");
  keyring.lock();
  keyring.hold_prompts();
  auto first = std::async(std::launch::async, [this] { return acquire(); });
  ASSERT_TRUE(keyring.wait_for_prompts_shown(1));
  auto second = std::async(std::launch::async, [this] { return acquire(); });
  keyring.release_prompts();
  auto answers = std::set<std::string>{reply_text(first.get()), reply_text(second.get())};
  EXPECT_EQ(answers, (std::set<std::string>{R"("access-1")", R"("access-2")"}));
  EXPECT_EQ(keyring.prompts_shown(), 1);
}

TEST_F(LockedKeyring, APromptTurnedAwayAnswersEveryCallThatWaitedOnItAndTheNextCallAsksAgain) {
  keyring.put(kAccount, "refresh-0");
  keyring.lock();
  keyring.answer_prompts(Answer::dismiss);
  keyring.hold_prompts();
  auto first = std::async(std::launch::async, [this] { return acquire(); });
  ASSERT_TRUE(keyring.wait_for_prompts_shown(1));
  // A refresh and a sign-in's store both begin while the prompt is up.
  ASSERT_TRUE(start().ok());
  identity().script({{"device_code", {"success"}}});
  // Waiting until ReadAlias has grown by two shows both new calls reached the keyring before the
  // release, so all three wait on one prompt.
  const int aliases = keyring.calls("ReadAlias");
  auto second = std::async(std::launch::async, [this] { return acquire(); });
  auto polled = std::async(std::launch::async, [this] { return poll(); });
  ASSERT_TRUE(test::eventually([&] { return keyring.calls("ReadAlias") == aliases + 2; }));
  keyring.release_prompts();
  for (auto* answer : {&first, &second, &polled}) EXPECT_EQ(reply_text(answer->get()), std::string("rejected: ") + kDismissedText);
  EXPECT_EQ(keyring.prompts_shown(), 1);
  EXPECT_TRUE(keyring.locked());

  // A call begun after the answer (the player's "Try again") asks again.
  keyring.answer_prompts(Answer::grant);
  EXPECT_THAT(reply_text(acquire()), testing::StartsWith(R"("access-)"));
  EXPECT_EQ(keyring.prompts_shown(), 2);
}

struct PromptEventCase {
  const char* name;
  const char* command;
  Answer answer;
};

class PromptEvents : public LockedKeyring, public testing::WithParamInterface<PromptEventCase> {};

TEST_P(PromptEvents, TellThePageWhileThePromptIsUp) {
  keyring.put(kAccount, "refresh-0");
  keyring.lock();
  keyring.answer_prompts(GetParam().answer);
  keyring.hold_prompts();
  const std::string command = GetParam().command;
  // The poll case needs a started sign-in with a successful device code.
  if (command == "auth_device_poll") {
    ASSERT_TRUE(start().ok());
    identity().script({{"device_code", {"success"}}});
  }
  // The commands reach the identity platform of the build's settings; a refresh the player allows
  // answers whatever that gives, which does not matter here.
  auto answered = std::async(std::launch::async, [&] {
    return command == "auth_device_poll" ? auth::poll_device_sign_in(state, identity().base_url(), kClient, watch())
                                         : auth::acquire_access_token(state, identity().base_url(), kClient, kScope, watch());
  });
  ASSERT_TRUE(keyring.wait_for_prompts_shown(1));
  // The watch can hear the prompt after the service counts it, so this waits for the up event
  // itself.
  ASSERT_TRUE(test::eventually([&] { return shown() == std::vector<bool>{true}; }));
  keyring.release_prompts();
  (void)answered.get();
  // Exactly one up and one down, whatever the answer.
  EXPECT_EQ(shown(), (std::vector<bool>{true, false}));
}

INSTANTIATE_TEST_SUITE_P(Table, PromptEvents,
                         testing::Values(PromptEventCase{"refresh_granted", "auth_acquire_access_token", Answer::grant},
                                         PromptEventCase{"sign_in_dismissed", "auth_device_poll", Answer::dismiss}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LockedKeyring, TheCommandsSendThePromptEvent) {
  keyring.put(kAccount, "refresh-0");
  keyring.lock();
  keyring.answer_prompts(Answer::dismiss);
  // Called as a command, so the test context records the events sent while the prompt is up and
  // after it closes.
  auto refused = t.call("auth_acquire_access_token", {{"clientId", kClient}, {"scope", kScope}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, kDismissedText);
  std::vector<std::string> sent;
  for (const auto& [event, payload] : t.events.events()) sent.push_back(event + " " + dump_compact(payload));
  EXPECT_EQ(sent, (std::vector<std::string>{R"(keyring:unlock-prompt {"shown":true})", R"(keyring:unlock-prompt {"shown":false})"}));
}

// Holding the default main context stands for the window's thread. Calls made then must not
// prompt: the refresh gives null, opening the entry with Unlock::ask fails with the locked text,
// and Unlock is never called.
TEST_F(LockedKeyring, TheThreadOfTheMainContextIsNeverAskedToWait) {
  keyring.put(kAccount, "refresh-0");
  keyring.lock();
  // As the window's thread does while it runs.
  ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
  auto acquired = acquire();
  auto opened = keyring::Entry::open(kAccount, keyring::Unlock::ask);
  g_main_context_release(g_main_context_default());
  EXPECT_EQ(reply_text(acquired), "null");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().text, kLockedText);
  EXPECT_EQ(keyring.calls("Unlock"), 0);
}

}  // namespace
}  // namespace vantor
