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

// Texts that two URL parsers can read as different hosts. The host is the one a browser reads
// (what the page checks), and the written form is what a request hands libcurl: reading it again
// gives the same URL, so nothing in it can be read as another host.
struct HostCase {
  const char* name;
  const char* input;
  const char* host;     // nullptr: refused
  const char* written;
};

class HostReading : public testing::TestWithParam<HostCase> {};

TEST_P(HostReading, TheHostABrowserReadsIsTheHostWritten) {
  const auto& c = GetParam();
  auto parsed = parse(c.input);
  if (c.host == nullptr) {
    EXPECT_FALSE(parsed.ok()) << c.input << " read as " << parsed->serialize();
    return;
  }
  ASSERT_TRUE(parsed.ok()) << c.input << ": " << parsed.error().text;
  EXPECT_EQ(parsed->host, c.host);
  EXPECT_EQ(parsed->request_address(), c.written);
  auto again = parse(parsed->request_address());
  ASSERT_TRUE(again.ok()) << again.error().text;
  EXPECT_EQ(again->host, parsed->host);
  EXPECT_EQ(again->port, parsed->port);
  EXPECT_EQ(again->request_address(), parsed->request_address());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostReading,
    testing::Values(
        HostCase{"backslash_before_at", "https://cdn.modrinth.com\\@127.0.0.1:9/x", "cdn.modrinth.com",
                 "https://cdn.modrinth.com/@127.0.0.1:9/x"},
        HostCase{"userinfo", "https://cdn.modrinth.com:443@127.0.0.1:9/x", "127.0.0.1",
                 "https://cdn.modrinth.com:443@127.0.0.1:9/x"},
        HostCase{"last_at_ends_userinfo", "https://cdn.modrinth.com@x@127.0.0.1:9/x", "127.0.0.1",
                 "https://cdn.modrinth.com%40x@127.0.0.1:9/x"},
        HostCase{"percent_encoded_host", "https://%63dn.modrinth.com/x", "cdn.modrinth.com", "https://cdn.modrinth.com/x"},
        HostCase{"percent_encoded_ipv4", "https://%31%32%37.0.0.1:9/x", "127.0.0.1", "https://127.0.0.1:9/x"},
        HostCase{"percent_encoded_at", "https://cdn.modrinth.com%40127.0.0.1/x", nullptr, nullptr},
        HostCase{"upper_case_host", "HTTPS://CDN.Modrinth.COM/x", "cdn.modrinth.com", "https://cdn.modrinth.com/x"},
        HostCase{"trailing_dot", "https://cdn.modrinth.com./x", "cdn.modrinth.com.", "https://cdn.modrinth.com./x"},
        HostCase{"trailing_dot_ipv4", "https://127.0.0.1.:9/x", "127.0.0.1", "https://127.0.0.1:9/x"},
        HostCase{"tab_inside_host", "https://cdn.mod\trinth.com/x", "cdn.modrinth.com", "https://cdn.modrinth.com/x"},
        HostCase{"line_break_before_at", "https://cdn.modrinth.com\n\\@127.0.0.1:9/x", "cdn.modrinth.com",
                 "https://cdn.modrinth.com/@127.0.0.1:9/x"},
        HostCase{"ipv6", "https://[0:0:0:0:0:0:0:1]:9/x", "[::1]", "https://[::1]:9/x"},
        HostCase{"ipv6_zone", "https://[fe80::1%25eth0]/x", nullptr, nullptr},
        HostCase{"decimal_ipv4", "https://2130706433:9/x", "127.0.0.1", "https://127.0.0.1:9/x"},
        HostCase{"one_slash", "https:/127.0.0.1:9/x", "127.0.0.1", "https://127.0.0.1:9/x"},
        HostCase{"no_slash", "https:127.0.0.1:9/x", "127.0.0.1", "https://127.0.0.1:9/x"},
        HostCase{"backslashes", "https:\\\\127.0.0.1:9\\x", "127.0.0.1", "https://127.0.0.1:9/x"},
        HostCase{"many_slashes", "https:////127.0.0.1:9/x", "127.0.0.1", "https://127.0.0.1:9/x"},
        HostCase{"fragment_left_out", "https://127.0.0.1:9/x#@cdn.modrinth.com/", "127.0.0.1", "https://127.0.0.1:9/x"},
        HostCase{"query_holds_at", "https://127.0.0.1:9?@cdn.modrinth.com/", "127.0.0.1", "https://127.0.0.1:9/?@cdn.modrinth.com/"},
        HostCase{"empty_host", "https:///", nullptr, nullptr}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vantor::url
