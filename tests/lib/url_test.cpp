#include "lib/url.hpp"

#include <gtest/gtest.h>

namespace vantor::url {
namespace {

struct UrlCase {
  const char* input;
  const char* serialized;  // nullptr: parse fails
  const char* origin;
};

class UrlParse : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlParse, NormalisesLikeABrowser) {
  const auto& c = GetParam();
  auto parsed = parse(c.input);
  if (c.serialized == nullptr) {
    EXPECT_FALSE(parsed.ok()) << c.input;
    return;
  }
  ASSERT_TRUE(parsed.ok()) << c.input << ": " << parsed.error().text;
  EXPECT_EQ(parsed->serialize(), c.serialized);
  if (c.origin != nullptr) {
    EXPECT_EQ(parsed->origin(), c.origin);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlParse,
    testing::Values(UrlCase{"https://Example.COM/a/b?x=1#f", "https://example.com/a/b?x=1#f", "https://example.com"},
                    UrlCase{"HTTPS://example.com", "https://example.com/", "https://example.com"},
                    UrlCase{"  https://example.com/x \n", "https://example.com/x", nullptr},
                    UrlCase{"https://exa\tmple.com/p\nath", "https://example.com/path", nullptr},
                    UrlCase{"https://example.com:443/", "https://example.com/", "https://example.com"},
                    UrlCase{"http://localhost:80/x", "http://localhost/x", "http://localhost"},
                    UrlCase{"http://localhost:3100/x", "http://localhost:3100/x", "http://localhost:3100"},
                    UrlCase{"http://127.1/", "http://127.0.0.1/", "http://127.0.0.1"},
                    UrlCase{"http://0x7f.0.0.1/", "http://127.0.0.1/", nullptr},
                    UrlCase{"http://2130706433/", "http://127.0.0.1/", nullptr},
                    UrlCase{"http://[::1]:8080/", "http://[::1]:8080/", "http://[::1]:8080"},
                    UrlCase{"https:\\\\example.com\\a\\b", "https://example.com/a/b", nullptr},
                    UrlCase{"vantor://play/pack-1?host=https%3A%2F%2Fa.b", "vantor://play/pack-1?host=https%3A%2F%2Fa.b",
                            nullptr},
                    UrlCase{"mailto:someone@example.com", "mailto:someone@example.com", nullptr},
                    UrlCase{"https://h/i/%2e%2e/admin", "https://h/admin", nullptr},
                    UrlCase{"https://h/i/.%2E/x/%2e/y", "https://h/x/y", nullptr},
                    UrlCase{"https://h/a/%2e%2e", "https://h/", nullptr},
                    UrlCase{"https://h/a/b%2e/c", "https://h/a/b%2e/c", nullptr},
                    UrlCase{"not a url", nullptr, nullptr}, UrlCase{"/relative/path", nullptr, nullptr},
                    UrlCase{"http://999.1.1.1/", nullptr, nullptr}));

}  // namespace
}  // namespace vantor::url
