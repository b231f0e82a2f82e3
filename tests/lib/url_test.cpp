#include "lib/url.hpp"

#include "lib/url_promise.hpp"

#include <gtest/gtest.h>

namespace vantor::url {
namespace {

// Every URL read reads back as itself from its written form, and libcurl reads an http or https
// one as written.
void expect_reads_back(const Url& url) {
  auto again = parse(url.serialize());
  ASSERT_TRUE(again.ok()) << url.serialize() << ": " << again.error().text;
  EXPECT_TRUE(*again == url) << url.serialize() << " reads back as " << again->serialize();
  if (url.scheme == "http" || url.scheme == "https") {
    EXPECT_EQ(test::libcurl_reads_otherwise(url), std::nullopt);
  }
}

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
  expect_reads_back(*parsed);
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
  expect_reads_back(*parsed);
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

// Each part is kept in the form it is sent in, encoded where a browser encodes it; libcurl must read
// the written text as the same URL, and the reader must read it back as itself.
struct WrittenCase {
  const char* name;
  std::string_view input;
  const char* written;  // nullptr: refused
};

class WrittenForm : public testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenForm, IsTheFormABrowserSendsAndReadsBackAsItself) {
  const auto& c = GetParam();
  auto parsed = parse(c.input);
  if (c.written == nullptr) {
    EXPECT_FALSE(parsed.ok()) << "read as " << parsed->serialize();
    return;
  }
  ASSERT_TRUE(parsed.ok()) << parsed.error().text;
  EXPECT_EQ(parsed->serialize(), c.written);
  expect_reads_back(*parsed);
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, WrittenForm,
    testing::Values(
        // A host's escapes are decoded once; what they spell is the host, and must be one.
        WrittenCase{"host_escape_of_an_escape", "https://a%2541.meridia.gg/", nullptr},
        WrittenCase{"host_escape", "https://a%41.meridia.gg/", "https://aa.meridia.gg/"},
        WrittenCase{"host_escaped_percent", "https://%25/", nullptr},
        WrittenCase{"host_escaped_nul", "https://a%00b.meridia.gg/", nullptr},
        WrittenCase{"host_escaped_blank", "https://a%20b.meridia.gg/", nullptr},
        WrittenCase{"host_escaped_slash", "https://a%2Fb.meridia.gg/", nullptr},
        WrittenCase{"host_not_ascii", "https://\xC3\xA9.meridia.gg/", nullptr},
        WrittenCase{"host_escaped_not_ascii", "https://%C3%A9.meridia.gg/", nullptr},
        WrittenCase{"host_punctuation", "https://a!b.meridia.gg/", nullptr},
        WrittenCase{"host_underscore", "https://a_b.meridia.gg/", "https://a_b.meridia.gg/"},
        WrittenCase{"host_last_label_a_number", "https://meridia.1/", nullptr},
        // User info: blanks, bytes above ASCII, quotes and the separators are encoded; "%" stays.
        WrittenCase{"user_blank", "https://us er:pa ss@h.example/", "https://us%20er:pa%20ss@h.example/"},
        WrittenCase{"user_not_ascii", "https://\xC3\xA9:\xFF@h.example/", "https://%C3%A9:%FF@h.example/"},
        WrittenCase{"user_quote", "https://\"u\":\"p\"@h.example/", "https://%22u%22:%22p%22@h.example/"},
        WrittenCase{"user_lone_percent", "https://u%:p%@h.example/", "https://u%:p%@h.example/"},
        WrittenCase{"user_second_colon", "https://u:p:q@h.example/", "https://u:p%3Aq@h.example/"},
        WrittenCase{"user_nul", "https://u\0v@h.example/"sv, "https://u%00v@h.example/"},
        // Path: a browser's encode set; "." and ".." resolved.
        WrittenCase{"path_browser_set", "https://h.example/a b\"<>`{}|^[]'!$&()*+,;=:@~",
                    "https://h.example/a%20b%22%3C%3E%60%7B%7D|^[]'!$&()*+,;=:@~"},
        WrittenCase{"path_not_ascii", "https://h.example/\xC3\xA9\x80", "https://h.example/%C3%A9%80"},
        WrittenCase{"path_percent", "https://h.example/%zz%/%41", "https://h.example/%zz%/%41"},
        WrittenCase{"path_nul", "https://h.example/a\0b"sv, "https://h.example/a%00b"},
        // Query: never "+" for a blank; the quote is encoded only for special schemes.
        WrittenCase{"query_blank", "https://h.example/p?a b=c d", "https://h.example/p?a%20b=c%20d"},
        WrittenCase{"query_browser_set", "https://h.example/?'\"<>`{}|^", "https://h.example/?%27%22%3C%3E`{}|^"},
        WrittenCase{"query_not_special", "vantor://play/x?'\"", "vantor://play/x?'%22"},
        WrittenCase{"query_plus_kept", "https://h.example/?a+b", "https://h.example/?a+b"},
        // Fragment: blanks and NUL encoded, so nothing of it is stripped when read again.
        WrittenCase{"fragment_blank", "https://h.example/#a b", "https://h.example/#a%20b"},
        WrittenCase{"fragment_blank_then_nul", "https://h.example/#a \0b"sv, "https://h.example/#a%20%00b"},
        WrittenCase{"fragment_browser_set", "https://h.example/#\"<>`{}", "https://h.example/#%22%3C%3E%60{}"},
        // A file URL's path never turns into a host.
        WrittenCase{"file_relative", "file:./x", "file:///x"},
        WrittenCase{"file_no_slash", "file:x/y", "file:///x/y"},
        WrittenCase{"file_localhost", "file://localhost/x", "file:///x"},
        WrittenCase{"file_host", "file://Server/x", "file://server/x"},
        WrittenCase{"file_drive_letter", "file://C|/x/../..", "file:///C:/"},
        // Other schemes: a path that starts with "//" is not read as a host; an opaque path's last
        // blank before a query is encoded.
        WrittenCase{"path_not_a_host", "vantor:/.//x", "vantor:/.//x"},
        WrittenCase{"path_up_to_not_a_host", "vantor:/a/..//x", "vantor:/.//x"},
        WrittenCase{"no_path", "vantor://play", "vantor://play"},
        WrittenCase{"empty_host", "vantor:///x", "vantor:///x"},
        WrittenCase{"opaque_blank_before_query", "mailto:a b ?x", "mailto:a b%20?x"},
        WrittenCase{"opaque_controls", "mailto:a\x01\x7F\xC3\xA9", "mailto:a%01%7F%C3%A9"},
        WrittenCase{"opaque_host_forbidden", "vantor://a^b/", nullptr}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vantor::url
