#pragma once
// Absolute URL parsing on libcurl's URL API, plus the WHATWG steps the launcher relies on:
// leading/trailing C0-control-or-space and inner tab/line-break removal, lower-case scheme and
// host, IPv4 forms normalised (127.1, 0x7f.0.0.1, 2130706433 all become 127.0.0.1), "\" read as "/"
// in special schemes, any run of slashes after a special scheme (none included) taken as "//", the
// last "@" of the authority ending the user information, and the default port left out. Addresses
// with a zone ("[fe80::1%25eth0]") are refused, as a browser refuses them. The page uses the
// browser's own URL; serialize() gives a text that libcurl reads as the same URL.

#include "lib/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::url {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string user;
  std::string password;
  std::string host;    // lower case for special schemes; IPv6 in brackets; may be empty
  std::optional<std::uint16_t> port;  // only when given and not the scheme's default
  std::string path;    // percent-encoded as sent ("/" at least for special schemes)
  std::string query;   // without "?"; empty when none
  bool has_query = false;
  std::string fragment;  // without "#"
  bool has_fragment = false;

  // The port in effect: the explicit one, else the scheme's default (0 when it has none).
  std::uint16_t effective_port() const;
  // scheme "://" host [":" port] — the port only when not the default.
  std::string origin() const;
  // The whole URL in normal form.
  std::string serialize() const;
  // serialize() without the fragment: the address a request goes to.
  std::string request_address() const;
};

// The scheme's default port, or none for schemes without one.
std::optional<std::uint16_t> default_port(std::string_view scheme);

bool is_special_scheme(std::string_view scheme);

// Whether a "/"-separated path holds a "." or ".." segment, plain or percent-encoded ("%2e%2e").
bool has_dot_segment(std::string_view path);

// Parses an absolute URL; the error text is the parser's reason.
Result<Url> parse(std::string_view text);

}  // namespace vantor::url
