#include "auth/oauth_records.hpp"
#include "auth/sign_in.hpp"

#include <gtest/gtest.h>

namespace vantor::auth {
namespace {

constexpr const char* kComplete =
    R"({"device_code":"dc","user_code":"UC","verification_uri":"https://www.microsoft.com/link","expires_in":900,"interval":5)";

struct ReaderCase {
  const char* name;
  std::string body;
  const char* failure;  // nullptr: accepted
};

class DeviceCodeReader : public testing::TestWithParam<ReaderCase> {};

TEST_P(DeviceCodeReader, IsStrict) {
  const auto& c = GetParam();
  auto parsed = parse_device_code_response(c.body);
  if (c.failure == nullptr) {
    EXPECT_TRUE(parsed.ok()) << parsed.error().text;
    return;
  }
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().text, c.failure);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeviceCodeReader,
    testing::Values(
        ReaderCase{"complete", std::string(kComplete) + "}", nullptr},
        ReaderCase{"unknown_keys_and_null_message", std::string(kComplete) + R"(,"message":null,"x":[1,{"y":2,"y":3}],"z":3})", nullptr},
        ReaderCase{"unknown_key_twice", std::string(kComplete) + R"(,"x":1,"x":2})", "duplicate key"},
        ReaderCase{"fractional_interval", R"({"device_code":"dc","user_code":"UC","verification_uri":"u","expires_in":900,"interval":5.0})",
                   "invalid type: floating point, expected u64 for field `interval`"},
        ReaderCase{"negative_expiry", R"({"device_code":"dc","user_code":"UC","verification_uri":"u","expires_in":-1,"interval":5})",
                   "invalid value: negative integer, expected u64 for field `expires_in`"},
        ReaderCase{"string_number", R"({"device_code":"dc","user_code":"UC","verification_uri":"u","expires_in":"900","interval":5})",
                   "invalid type: string, expected u64 for field `expires_in`"},
        ReaderCase{"duplicate_key", std::string(kComplete) + R"(,"interval":6})", "duplicate field `interval`"},
        ReaderCase{"first_missing_in_order", R"({"interval":5,"device_code":"dc"})", "missing field `user_code`"},
        ReaderCase{"null_required", R"({"device_code":null})", "invalid type: null, expected a string for field `device_code`"},
        ReaderCase{"object_for_text", R"({"device_code":{"a":1}})", "invalid type: map, expected a string for field `device_code`"},
        ReaderCase{"not_an_object", R"(["dc"])", "invalid type: sequence, expected struct DeviceCodeResponse"},
        ReaderCase{"empty_body", "", "unexpected end of input at line 1 column 0"},
        ReaderCase{"syntax_on_line_two", "{\n  \"device_code\": x", "syntax error at line 2 column 18"},
        ReaderCase{"trailing_text", std::string(kComplete) + "} x", "syntax error at line 1 column 121"}),
    [](const auto& info) { return info.param.name; });

// A token answer may carry secrets: whatever is wrong with it, the message quotes none of it.
class TokenReaderMessages : public testing::TestWithParam<std::string> {};

TEST_P(TokenReaderMessages, NeverQuoteTheBody) {
  auto parsed = parse_token_response(GetParam());
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().text.find("SECRET"), std::string::npos) << parsed.error().text;
}

INSTANTIATE_TEST_SUITE_P(Bodies, TokenReaderMessages,
                         testing::Values(R"({"access_token":"SECRET-a","refresh_token":5})",
                                         R"({"access_token":"SECRET-b","refresh_token":"SECRET-c)",
                                         R"({"refresh_token":"SECRET-d", SECRET-e})", R"(SECRET-f)",
                                         R"(["SECRET-g"])", R"({"access_token":"SECRET-h","access_token":"SECRET-i"})",
                                         R"({"error":"SECRET-j"}SECRET-k)", "{\"access_token\":\"SECRET\x01\"}"));

TEST(OAuthRecords, WritersUseTheFixedKeyOrder) {
  DeviceCodeResponse response{"secret-device-code", "UC", "https://www.microsoft.com/link", 900, 5, std::nullopt};
  EXPECT_EQ(dump_compact(device_code_info(response)),
            R"({"userCode":"UC","verificationUri":"https://www.microsoft.com/link","expiresIn":900,"interval":5,"message":null})");
  response.message = "Go";
  EXPECT_EQ(dump_compact(device_code_info(response)),
            R"({"userCode":"UC","verificationUri":"https://www.microsoft.com/link","expiresIn":900,"interval":5,"message":"Go"})");
  EXPECT_EQ(dump_compact(device_poll_result("pending")), R"({"status":"pending"})");
  EXPECT_EQ(dump_compact(device_poll_result("error", "x")), R"({"status":"error","message":"x"})");
}

TEST(OAuthRecords, TheDescriptionCutCountsCharactersNotBytes) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "é";
  EXPECT_EQ(first_characters(text, 280).size(), 560u);
  EXPECT_EQ(first_characters("ab", 280), "ab");
  EXPECT_EQ(first_characters("a😀b", 2), "a😀");
}

}  // namespace
}  // namespace vantor::auth
