#include "lib/http_client.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>

namespace vantor::http {
namespace {

// What a server receives for an address the reader encodes: the request a browser would send.
class RequestAddress : public testing::Test {
 protected:
  static void SetUpTestSuite() { services_ = new test::Services({"echo"}); }
  static void TearDownTestSuite() {
    delete services_;
    services_ = nullptr;
  }
  static test::Services* services_;

  static json echo_of(const std::string& url) {
    auto response = shared_http_client().send({.url = url});
    if (!response.ok()) throw std::runtime_error(response.error().text);
    return json::parse(response->body);
  }
};

test::Services* RequestAddress::services_ = nullptr;

TEST_F(RequestAddress, PathAndQueryArriveEncodedAsABrowserSendsThem) {
  auto echo = echo_of(services_->url("echo") + "/a b\"<>`{}|\xC3\xA9?q='x y\"#not sent");
  EXPECT_EQ(echo["path"], "/a%20b%22%3C%3E%60%7B%7D|%C3%A9?q=%27x%20y%22");
}

TEST_F(RequestAddress, UserInfoWithBlanksQuotesAndLettersBeyondAsciiIsSentAsItsLogin) {
  std::string origin = services_->url("echo");
  std::string address = origin.substr(0, 8) + "u s:p\"\xC3\xA9%@" + origin.substr(8) + "/x";
  auto echo = echo_of(address);
  EXPECT_EQ(echo["headers"]["authorization"], "Basic dSBzOnAiw6kl");  // "u s:p\"é%"
}

}  // namespace
}  // namespace vantor::http
