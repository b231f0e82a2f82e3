#pragma once
// Absolute URLs read as a browser reads them (the WHATWG URL parser, without a base): leading and
// trailing C0 controls and spaces stripped, inner tabs and line breaks removed, scheme and host in
// lower case, "\" read as "/" and any run of slashes taken as "//" after a special scheme, the last
// "@" of the authority ending the user information, a host's percent-escapes decoded once, IPv4
// forms normalised (127.1, 0x7f.0.0.1, 2130706433 all become 127.0.0.1), IPv6 compressed, "." and
// ".." segments (plain or "%2e") resolved, the default port left out, and user info, path, query
// and fragment percent-encoded where a browser encodes them. Every part is kept in the form it is
// sent in, so serialize() only joins them, parse(serialize(u)) == u, and libcurl reads serialize()
// as the same URL. An address with a zone ("[fe80::1%25eth0]") is refused, as a browser refuses
// it; stricter than a browser, so is a host that is not ASCII (no IDNA here) or that holds a
// character no host name holds and libcurl does not read as one ("a!b.example").

#include "lib/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::url {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string user;      // percent-encoded
  std::string password;  // percent-encoded
  std::string host;    // lower case for special schemes; IPv6 in brackets; may be empty
  bool has_host = false;  // an authority ("//") is part of the URL: always for special schemes
  std::optional<std::uint16_t> port;  // only when given and not the scheme's default
  // Percent-encoded as sent: "/" at least for special schemes; for a URL without an authority
  // whose text does not go on with "/" ("mailto:a@b"), the opaque rest up to "?" or "#".
  std::string path;
  std::string query;   // without "?"; empty when none
  bool has_query = false;
  std::string fragment;  // without "#"
  bool has_fragment = false;

  bool operator==(const Url&) const = default;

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
