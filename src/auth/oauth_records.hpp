#pragma once
// The records the Microsoft identity platform answers with, read strictly (a key given twice is
// refused, numbers must be unsigned integers, unlisted keys are ignored), and the records the
// page gets back. Reader failures describe the problem and its place but never quote the body: a
// body may carry tokens.

#include "lib/json.hpp"
#include "lib/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::auth {

struct DeviceCodeResponse {
  std::string device_code;
  std::string user_code;
  std::string verification_uri;
  std::uint64_t expires_in = 0;
  std::uint64_t interval = 0;
  std::optional<std::string> message;
};

struct OAuthError {
  std::optional<std::string> error;
  std::optional<std::string> error_description;
};

struct TokenResponse {
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::string> error;
};

Result<DeviceCodeResponse> parse_device_code_response(std::string_view body);
Result<OAuthError> parse_oauth_error(std::string_view body);
Result<TokenResponse> parse_token_response(std::string_view body);

// DeviceCodeInfo: userCode, verificationUri, expiresIn, interval, message (null when absent).
Reply device_code_info(const DeviceCodeResponse& response);

// DevicePollResult: status, and message only when there is one.
Reply device_poll_result(std::string_view status, std::optional<std::string_view> message = std::nullopt);

}  // namespace vantor::auth
