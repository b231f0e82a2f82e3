#pragma once
// The form-encoded POSTs to the Microsoft identity platform's consumer OAuth endpoints.

#include "lib/http_client.hpp"
#include "lib/result.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor::auth {

inline constexpr std::string_view kDeviceCodePath = "/consumers/oauth2/v2.0/devicecode";
inline constexpr std::string_view kTokenPath = "/consumers/oauth2/v2.0/token";

struct TextResponse {
  http::ResponseHead head;
  std::string body;  // the whole body as text (invalid UTF-8 replaced)
};

// Sends the pairs in their order with the form content type and reads the whole body. A failure
// before any of the body arrived is "{send_context}: {}", one while reading it "{read_context}: {}".
Result<TextResponse> post_form(std::string_view base_url, std::string_view path,
                               const std::vector<std::pair<std::string, std::string>>& pairs,
                               std::string_view send_context, std::string_view read_context);


}  // namespace vantor::auth
