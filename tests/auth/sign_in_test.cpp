#include "auth/auth_state.hpp"
#include "auth/identity_stand_in.hpp"
#include "auth/refresh_token.hpp"
#include "auth/sign_in.hpp"
#include "keyring/secret_service_control.hpp"
#include "app/command_table.hpp"
#include "app/managed_states.hpp"

#include <gtest/gtest.h>

#include <future>

namespace vantor::auth {
namespace {

constexpr const char* kClient = "00000000-0000-0000-0000-0000000000c1";
constexpr const char* kScope = "XboxLive.signin offline_access";

class SignIn : public testing::Test {
 protected:
  void SetUp() override {
    identity().reset();
    delete_refresh_token();
  }
  void TearDown() override { delete_refresh_token(); }

  // One stand-in on a free port for every test of the binary, started on first use.
  static const test::IdentityStandIn& identity() {
    static const test::IdentityStandIn started;
    return started;
  }
  std::string base() const { return identity().base_url(); }

  Result<Reply> start() { return start_device_sign_in(state, base(), kClient, kScope); }
  Result<Reply> poll() { return poll_device_sign_in(state, base(), kClient); }
  Result<Reply> acquire() { return acquire_access_token(state, base(), kClient, kScope); }

  static std::string reply_text(const Result<Reply>& reply) {
    return reply.ok() ? dump_compact(reply.value()) : "rejected: " + reply.error().text;
  }

  std::optional<std::string> stored_code() const {
    auto pending = state.pending();
    return pending ? std::optional<std::string>(pending->device_code) : std::nullopt;
  }

  AuthState state;
};

TEST_F(SignIn, StartPostsTheFormAndKeepsTheDeviceCodeToItself) {
  auto info = start();
  ASSERT_TRUE(info.ok()) << info.error().text;
  EXPECT_EQ(dump_compact(info.value()),
            R"({"userCode":"CODE1","verificationUri":"https://www.microsoft.com/link","expiresIn":900,"interval":5,)"
            R"("message":"To sign in, use a web browser to open the page https://www.microsoft.com/link and enter the code CODE1 to authenticate."})");
  EXPECT_EQ(stored_code(), "device-1");

  auto sent = identity().requests(test::kDevicePath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "POST");
  EXPECT_EQ(sent[0]["headers"]["content-type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(sent[0]["body"], "client_id=00000000-0000-0000-0000-0000000000c1&scope=XboxLive.signin+offline_access");
}

// An expected text ending in ": " stands for any text after it (the HTTP client's own detail).
std::string prefixed(const std::string& text, const std::string& expected) {
  if (expected.size() >= 2 && expected.compare(expected.size() - 2, 2, ": ") == 0) return text.substr(0, expected.size());
  return text;
}

struct StartCase {
  const char* name;
  json outcome;
  std::string rejection;
};

std::string description_of(std::size_t characters) {
  std::string text;
  for (std::size_t i = 0; i < characters; ++i) text += (i % 2 == 0) ? "é" : "x";
  return text;
}

class StartRefusals : public SignIn, public testing::WithParamInterface<StartCase> {};

TEST_P(StartRefusals, RejectAndLeaveTheStateAlone) {
  state.replace_device_code("earlier");
  identity().script({{"devicecode", json::array({GetParam().outcome})}});
  auto reply = start();
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(prefixed(reply.error().text, GetParam().rejection), GetParam().rejection);
  EXPECT_EQ(stored_code(), "earlier");
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartRefusals,
    testing::Values(
        StartCase{"error_and_long_description",
                  {{"status", 400}, {"json", {{"error", "invalid_client"}, {"error_description", description_of(500)}}}},
                  "Microsoft device-code request failed (400 Bad Request) — invalid_client: " + description_of(280)},
        StartCase{"error_only", {{"status", 401}, {"json", {{"error", "unauthorized_client"}}}},
                  "Microsoft device-code request failed (401 Unauthorized) — unauthorized_client"},
        StartCase{"body_not_json", {{"status", 400}, {"text", "<html>nope</html>"}},
                  "Microsoft device-code request failed (400 Bad Request)"},
        StartCase{"description_without_error", {{"status", 503}, {"json", {{"error_description", "down"}}}},
                  "Microsoft device-code request failed (503 Service Unavailable)"},
        StartCase{"unknown_status", {{"status", 599}, {"json", json::object()}},
                  "Microsoft device-code request failed (599 <unknown status code>)"},
        StartCase{"fractional_interval",
                  {{"status", 200},
                   {"text", R"({"device_code":"d","user_code":"u","verification_uri":"v","expires_in":900,"interval":5.0})"}},
                  "parse device code: invalid type: floating point, expected u64 for field `interval`"},
        StartCase{"broken_off_body", {{"status", 200}, {"text", R"({"device_code":"d")"}, {"truncate", true}},
                  "read device code response: "}),
    [](const auto& info) { return info.param.name; });

TEST_F(SignIn, AnAnswerWithoutMessageGivesNull) {
  identity().script({{"devicecode", json::array({json{{"status", 200},
                                                       {"json",
                                                        {{"device_code", "d"},
                                                         {"user_code", "u"},
                                                         {"verification_uri", "v"},
                                                         {"expires_in", 1},
                                                         {"interval", 0}}}}})}});
  EXPECT_EQ(reply_text(start()), R"({"userCode":"u","verificationUri":"v","expiresIn":1,"interval":0,"message":null})");
}

TEST_F(SignIn, PollWithoutSignInAnswersAndSendsNothing) {
  EXPECT_EQ(reply_text(poll()), R"({"status":"error","message":"no sign-in in progress"})");
  EXPECT_TRUE(identity().requests(test::kTokenPath).empty());
}

struct PollCase {
  const char* name;
  json outcome;
  const char* reply;
  bool code_kept;
};

class PollOutcomes : public SignIn, public testing::WithParamInterface<PollCase> {};

TEST_P(PollOutcomes, MapToTheirStatus) {
  ASSERT_TRUE(start().ok());
  identity().script({{"device_code", json::array({GetParam().outcome})}});
  EXPECT_EQ(prefixed(reply_text(poll()), GetParam().reply), GetParam().reply);
  EXPECT_EQ(stored_code().has_value(), GetParam().code_kept);
  EXPECT_EQ(load_refresh_token(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PollOutcomes,
    testing::Values(PollCase{"pending", "pending", R"({"status":"pending"})", true},
                    PollCase{"slow_down", "slow_down", R"({"status":"slow_down"})", true},
                    PollCase{"declined", "declined", R"({"status":"declined"})", false},
                    PollCase{"expired", "expired", R"({"status":"expired"})", false},
                    PollCase{"other_code", "bad_verification_code", R"({"status":"error","message":"bad_verification_code"})", true},
                    PollCase{"no_refresh_token", "success_without_refresh",
                             R"({"status":"error","message":"Microsoft returned no refresh token — is offline_access in the scope?"})", true},
                    PollCase{"neither", "server_error", R"({"status":"error","message":"unexpected token response"})", true},
                    PollCase{"not_json", {{"status", 502}, {"text", "Bad gateway"}},
                             "rejected: parse token response: syntax error at line 1 column 1", true},
                    PollCase{"broken_off", {{"status", 400}, {"text", R"({"error":"authoriz)"}, {"truncate", true}},
                             "rejected: read token response: ", true}),
    [](const auto& info) { return info.param.name; });

TEST_F(SignIn, ACompletedPollStoresTheRefreshTokenAndEndsTheSignIn) {
  ASSERT_TRUE(start().ok());
  identity().script({{"device_code", {"pending", "success"}}});
  EXPECT_EQ(reply_text(poll()), R"({"status":"pending"})");
  EXPECT_EQ(reply_text(poll()), R"({"status":"complete"})");
  EXPECT_EQ(load_refresh_token(), "refresh-3");
  EXPECT_EQ(stored_code(), std::nullopt);

  auto sent = identity().requests(test::kTokenPath);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["headers"]["content-type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(sent[1]["body"],
            "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&client_id=00000000-0000-0000-0000-0000000000c1"
            "&device_code=device-1");
}

TEST_F(SignIn, ARefusedStoreRejectsAndKeepsTheCodeForTheNextPoll) {
  ASSERT_TRUE(start().ok());
  identity().script({{"device_code", {"success", "success"}}});
  test::lock_default_keyring();
  auto refused = poll();
  test::unlock_default_keyring();
  ASSERT_FALSE(refused.ok());
  // Without a display the keyring's unlock prompt cannot be shown, which the service answers as dismissed.
  EXPECT_EQ(refused.error().text, "keychain unavailable: the keyring's unlock prompt was dismissed");
  EXPECT_EQ(stored_code(), "device-1");
  EXPECT_EQ(reply_text(poll()), R"({"status":"complete"})");
  EXPECT_EQ(load_refresh_token(), "refresh-3");
}

// A poll whose answer arrives after the reset must not sign the player back in.
struct ResetCase {
  const char* name;
  void (*reset)(AuthState&);
};

class ResetDuringPoll : public SignIn, public testing::WithParamInterface<ResetCase> {};

TEST_P(ResetDuringPoll, WritesNothingBackAndAnswersNoSignIn) {
  ASSERT_TRUE(start().ok());
  identity().script({{"device_code", json::array({json{{"outcome", "success"}, {"hold", true}}})}});
  auto answer = std::async(std::launch::async, [this] { return poll(); });
  identity().wait_until_held(1);
  GetParam().reset(state);
  identity().release();
  EXPECT_EQ(reply_text(answer.get()), R"({"status":"error","message":"no sign-in in progress"})");
  EXPECT_EQ(load_refresh_token(), std::nullopt);
  EXPECT_EQ(reply_text(poll()), R"({"status":"error","message":"no sign-in in progress"})");
}

INSTANTIATE_TEST_SUITE_P(
    Both, ResetDuringPoll,
    testing::Values(ResetCase{"sign_out", [](AuthState& s) { forget_sign_in(s); }},
                    ResetCase{"remove_all_data",
                              [](AuthState& s) {
                                test::ScopedDataHome home;
                                test::RecordingEventSink events;
                                ManagedStates states;
                                // The command's own state is the one under test: borrow it.
                                states.manage(std::shared_ptr<AuthState>(&s, [](AuthState*) {}));
                                CommandContext ctx{events, states};
                                ASSERT_TRUE(run_command("remove_all_data", json::object(), ctx).ok());
                              }}),
    [](const auto& info) { return info.param.name; });

TEST_F(SignIn, ANewStartDoesNotStopAPollUnderWay) {
  ASSERT_TRUE(start().ok());
  identity().script({{"device_code", json::array({json{{"outcome", "success"}, {"hold", true}}})}});
  auto answer = std::async(std::launch::async, [this] { return poll(); });
  identity().wait_until_held(1);
  ASSERT_TRUE(start().ok());
  identity().release();
  EXPECT_EQ(reply_text(answer.get()), R"({"status":"complete"})");
  EXPECT_EQ(load_refresh_token(), "refresh-2");
  // It clears whatever code is stored when it completes.
  EXPECT_EQ(stored_code(), std::nullopt);
}

TEST_F(SignIn, AcquireWithoutTokenIsNullWithoutTraffic) {
  EXPECT_EQ(reply_text(acquire()), "null");
  EXPECT_TRUE(identity().requests(test::kTokenPath).empty());
}

TEST_F(SignIn, AcquireRotatesTheRefreshToken) {
  ASSERT_TRUE(store_refresh_token("refresh-0").ok());
  EXPECT_EQ(reply_text(acquire()), R"("access-1")");
  EXPECT_EQ(load_refresh_token(), "refresh-1");
  EXPECT_EQ(reply_text(acquire()), R"("access-2")");
  auto sent = identity().requests(test::kTokenPath);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["body"],
            "grant_type=refresh_token&client_id=00000000-0000-0000-0000-0000000000c1&refresh_token=refresh-0"
            "&scope=XboxLive.signin+offline_access");
  EXPECT_EQ(sent[1]["body"],
            "grant_type=refresh_token&client_id=00000000-0000-0000-0000-0000000000c1&refresh_token=refresh-1"
            "&scope=XboxLive.signin+offline_access");
}

struct RefreshCase {
  const char* name;
  json outcome;
  const char* reply;
  std::optional<std::string> stored_after;
};

class RefreshOutcomes : public SignIn, public testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshOutcomes, DecideTheTokenAndTheAnswer) {
  ASSERT_TRUE(store_refresh_token("refresh-0").ok());
  identity().script({{"refresh_token", json::array({GetParam().outcome})}});
  EXPECT_EQ(reply_text(acquire()), GetParam().reply);
  EXPECT_EQ(load_refresh_token(), GetParam().stored_after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefreshOutcomes,
    testing::Values(RefreshCase{"no_rotation", "success_without_refresh", R"("access-1")", "refresh-0"},
                    RefreshCase{"invalid_grant", "invalid_grant", "null", std::nullopt},
                    RefreshCase{"server_error", "server_error", "rejected: token refresh failed (500 Internal Server Error)", "refresh-0"},
                    RefreshCase{"other_error", "bad_verification_code", "rejected: token refresh failed (400 Bad Request)", "refresh-0"},
                    RefreshCase{"not_json", {{"status", 200}, {"text", "{"}},
                                "rejected: parse refresh response: unexpected end of input at line 1 column 1", "refresh-0"},
                    RefreshCase{"secret_in_broken_body", {{"status", 200}, {"text", R"({"access_token":"SECRET-access","refresh_token":7})"}},
                                "rejected: parse refresh response: invalid type: integer, expected a string for field `refresh_token`",
                                "refresh-0"}),
    [](const auto& info) { return info.param.name; });

TEST_F(SignIn, ARefreshUnderWayDuringSignOutLeavesThePlayerSignedOut) {
  ASSERT_TRUE(store_refresh_token("refresh-0").ok());
  identity().script({{"refresh_token", json::array({json{{"outcome", "success"}, {"hold", true}}})}});
  auto answer = std::async(std::launch::async, [this] { return acquire(); });
  identity().wait_until_held(1);
  forget_sign_in(state);
  identity().release();
  EXPECT_EQ(reply_text(answer.get()), "null");
  EXPECT_EQ(load_refresh_token(), std::nullopt);
}

TEST_F(SignIn, AnOldRefreshNeverOverwritesOrDeletesANewerSignIn) {
  for (const char* outcome : {"success", "invalid_grant"}) {
    SCOPED_TRACE(outcome);
    ASSERT_TRUE(store_refresh_token("old-account").ok());
    identity().script({{"refresh_token", json::array({json{{"outcome", outcome}, {"hold", true}}})}});
    auto answer = std::async(std::launch::async, [this] { return acquire(); });
    identity().wait_until_held(1);
    ASSERT_TRUE(store_refresh_token("new-account").ok());  // a device-code sign-in completing meanwhile
    identity().release();
    ASSERT_TRUE(answer.get().ok());
    EXPECT_EQ(load_refresh_token(), "new-account");
  }
}

TEST_F(SignIn, ARefusedRotationStillAnswersAndKeepsTheOldToken) {
  ASSERT_TRUE(store_refresh_token("refresh-0").ok());
  identity().script({{"refresh_token", json::array({json{{"outcome", "success"}, {"hold", true}}})}});
  auto answer = std::async(std::launch::async, [this] { return acquire(); });
  identity().wait_until_held(1);
  test::lock_default_keyring();
  identity().release();
  auto reply = answer.get();
  test::unlock_default_keyring();
  EXPECT_EQ(reply_text(reply), R"("access-1")");
  EXPECT_EQ(load_refresh_token(), "refresh-0");
}

TEST_F(SignIn, TransportFailuresCarryTheirStep) {
  std::string nowhere = "https://127.0.0.1:" + std::to_string(test::free_port());
  std::string token_url = "(" + nowhere + "/consumers/oauth2/v2.0/token)";
  auto started = start_device_sign_in(state, nowhere, kClient, kScope);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().text.rfind("request device code: error sending request for url (" + nowhere +
                                           "/consumers/oauth2/v2.0/devicecode): ",
                                       0),
            0u);
  state.replace_device_code("device-x");
  auto polled = poll_device_sign_in(state, nowhere, kClient);
  ASSERT_FALSE(polled.ok());
  EXPECT_EQ(polled.error().text.rfind("poll token: error sending request for url " + token_url, 0), 0u);
  ASSERT_TRUE(store_refresh_token("SECRET-refresh").ok());
  auto refreshed = acquire_access_token(state, nowhere, kClient, kScope);
  ASSERT_FALSE(refreshed.ok());
  EXPECT_EQ(refreshed.error().text.rfind("refresh token: error sending request for url " + token_url, 0), 0u);
  EXPECT_EQ(refreshed.error().text.find("SECRET"), std::string::npos);
}

}  // namespace
}  // namespace vantor::auth
