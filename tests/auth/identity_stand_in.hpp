#pragma once
// The identity platform stand-in (tests/services/identity.mjs) and its controls.

#include "lib/json.hpp"
#include "support/test_support.hpp"

#include <string>
#include <string_view>

namespace vantor::test {

class IdentityStandIn {
 public:
  // Port 0 picks a free one.
  explicit IdentityStandIn(int port = 0);

  std::string base_url() const { return services_.url("identity"); }

  // Appends outcomes to the queues ("devicecode", "device_code", "refresh_token").
  void script(const json& queues) const;
  // Empties the queues and the request log.
  void reset() const;
  // The logged requests to `path` (the OAuth endpoints only), oldest first.
  json requests(std::string_view path) const;
  // Waits until `count` answers are held back, then leaves them held.
  void wait_until_held(int count) const;
  void release() const;

 private:
  Services services_;
};

inline constexpr std::string_view kDevicePath = "/consumers/oauth2/v2.0/devicecode";
inline constexpr std::string_view kTokenPath = "/consumers/oauth2/v2.0/token";

}  // namespace vantor::test
