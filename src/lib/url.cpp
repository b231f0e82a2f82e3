#include "lib/url.hpp"

#include "lib/text.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace vantor::url {

namespace {

bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_hex(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(unsigned char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Strips leading and trailing C0 controls and spaces, and removes every tab and line break.
std::string preprocess(std::string_view text) {
  auto is_c0_or_space = [](unsigned char c) { return c <= 0x20; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_c0_or_space(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && is_c0_or_space(static_cast<unsigned char>(text[end - 1]))) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    char c = text[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    out.push_back(c);
  }
  return out;
}

// The bytes each part writes as "%XX". Every set holds the C0 controls, DEL and every byte above
// it, so no part ever carries a blank, a control or a byte that is not ASCII.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

bool encodes(EncodeSet set, unsigned char c) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::special_query:
      return encodes(EncodeSet::query, c) || c == '\'';
    case EncodeSet::path:
      return encodes(EncodeSet::query, c) || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::userinfo:
      return encodes(EncodeSet::path, c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= '^') || c == '|';
  }
  return true;
}

// Bytes of the set become "%XX"; a "%" of the text stays as it is, escape or not, as a browser keeps it.
std::string percent_encode(std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (encodes(set, c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// An IPv4 part: decimal, octal after a leading "0", hex after "0x"; "0x" alone is 0. Values past
// 32 bits saturate: they are refused either way.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char ch : part) {
    auto c = static_cast<unsigned char>(ch);
    if (!is_hex(c)) return std::nullopt;
    unsigned digit = hex_value(c);
    if (digit >= base) return std::nullopt;
    value = std::min<std::uint64_t>(value * base + digit, 1ull << 33);
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

// A host whose last label is a number is an IPv4 address or nothing: "a.1" is refused, never
// looked up as a name.
bool ends_in_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (ipv4_number(last)) return true;
  return !last.empty() && std::all_of(last.begin(), last.end(), [](unsigned char c) { return is_digit(c); });
}

Result<std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return error_text("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = ipv4_number(part);
    if (!number) return error_text("invalid IPv4 address");
    numbers.push_back(*number);
  }
  std::uint64_t address = numbers.back();
  if (address >= (1ull << (8 * (5 - numbers.size())))) return error_text("invalid IPv4 address");
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return error_text("invalid IPv4 address");
    address += numbers[i] << (8 * (3 - i));
  }
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 255, (address >> 16) & 255, (address >> 8) & 255,
                     address & 255);
}

// Eight 16-bit pieces, "::" for one run of zeros, an IPv4 address in the last 32 bits. Anything else
// (a zone "%25eth0" among it) is refused.
Result<std::string> parse_ipv6(std::string_view input) {
  const auto refused = error_text("invalid IPv6 address");
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t at = 0;
  auto c = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };
  if (c(at) == ':') {
    if (c(at + 1) != ':') return refused;
    at += 2;
    compress = ++piece;
  }
  while (c(at) != -1) {
    if (piece == 8) return refused;
    if (c(at) == ':') {
      if (compress) return refused;
      ++at;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && c(at) != -1 && is_hex(c(at))) {
      value = value * 16 + hex_value(c(at));
      ++at;
      ++length;
    }
    if (c(at) == '.') {
      if (length == 0) return refused;
      at -= length;
      if (piece > 6) return refused;
      int numbers_seen = 0;
      while (c(at) != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (c(at) == '.' && numbers_seen < 4) {
            ++at;
          } else {
            return refused;
          }
        }
        if (c(at) == -1 || !is_digit(c(at))) return refused;
        while (c(at) != -1 && is_digit(c(at))) {
          unsigned number = c(at) - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return refused;
          } else {
            *ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return refused;
          ++at;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return refused;
      break;
    }
    if (c(at) == ':') {
      ++at;
      if (c(at) == -1) return refused;
    } else if (c(at) != -1) {
      return refused;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return refused;
  }

  // Written back in the shortest form: the first longest run of two or more zeros as "::".
  std::optional<std::size_t> run_start;
  std::size_t run_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > run_length) {
      run_start = i;
      run_length = j - i;
    }
    i = j;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (run_start && i == *run_start) {
      out += i == 0 ? "::" : ":";
      i += run_length - 1;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ":";
  }
  return out + "]";
}

// The host of a special scheme. The text's escapes are decoded once, and what they spell must be a
// name or an address itself: "a%2541.example" would be the name "a%41.example" here, and another
// name where the escape is decoded again. Beyond the characters a browser refuses, this refuses
// those it admits but no host name holds and libcurl does not read as one ("a!b.example").
Result<std::string> parse_special_host(std::string_view input) {
  std::string domain = percent_decode(input);
  if (std::any_of(domain.begin(), domain.end(), [](unsigned char c) { return c >= 0x80; })) {
    return error_text("a host that is not ASCII");
  }
  domain = ascii_lower(domain);
  bool name_characters = std::all_of(domain.begin(), domain.end(), [](unsigned char c) {
    return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
  });
  if (!name_characters) return error_text("a host with a character no host name holds");
  if (ends_in_number(domain)) return parse_ipv4(domain);
  return domain;
}

// The host of another scheme: kept as written, with controls and bytes above ASCII encoded.
Result<std::string> parse_opaque_host(std::string_view input) {
  constexpr std::string_view kForbidden("\0\t\n\r #/:<>?@[\\]^|", 17);
  if (input.find_first_of(kForbidden) != std::string_view::npos) return error_text("invalid host");
  return percent_encode(input, EncodeSet::c0_control);
}

Result<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return error_text("invalid IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  return special ? parse_special_host(input) : parse_opaque_host(input);
}

bool single_dot(std::string_view segment) { return segment == "." || iequals(segment, "%2e"); }

bool double_dot(std::string_view segment) {
  return segment == ".." || iequals(segment, ".%2e") || iequals(segment, "%2e.") || iequals(segment, "%2e%2e");
}

bool windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

// The path from its text (after the authority, or after the scheme when there is none): one
// leading separator is the path's own, each segment is encoded, and "." and ".." segments are
// resolved. For special schemes "\" separates like "/".
std::string parse_path(std::string_view text, bool special, bool file) {
  auto separator = [&](char c) { return c == '/' || (special && c == '\\'); };
  std::vector<std::string> segments;
  std::size_t at = !text.empty() && separator(text.front()) ? 1 : 0;
  while (true) {
    std::size_t end = at;
    while (end < text.size() && !separator(text[end])) ++end;
    bool last = end == text.size();
    std::string segment = percent_encode(text.substr(at, end - at), EncodeSet::path);
    if (double_dot(segment)) {
      // A file URL's drive letter is its root.
      bool drive_root = file && segments.size() == 1 && windows_drive_letter(segments[0]) && segments[0][1] == ':';
      if (!segments.empty() && !drive_root) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      if (file && segments.empty() && windows_drive_letter(segment)) segment[1] = ':';
      segments.push_back(std::move(segment));
    }
    if (last) break;
    at = end + 1;
  }
  std::string out;
  for (const auto& segment : segments) {
    out += '/';
    out += segment;
  }
  return out;
}

// The path of a URL without an authority that does not go on with "/": kept as written. A blank
// that ends it is encoded: dropping the query or the fragment would leave it last, where reading
// the text again strips it.
std::string parse_opaque_path(std::string_view text, bool ends_before_query_or_fragment) {
  std::string out = percent_encode(text, EncodeSet::c0_control);
  if (ends_before_query_or_fragment && !out.empty() && out.back() == ' ') out.replace(out.size() - 1, 1, "%20");
  return out;
}

// User info, host and port from the authority (what follows "//" up to the path).
Status parse_authority(Url& url, std::string_view authority, bool special) {
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    auto colon = userinfo.find(':');
    url.user = percent_encode(userinfo.substr(0, colon), EncodeSet::userinfo);
    if (colon != std::string_view::npos) url.password = percent_encode(userinfo.substr(colon + 1), EncodeSet::userinfo);
    authority.remove_prefix(at + 1);
    if (authority.empty()) return error_text("user info without a host");
  }
  std::size_t colon = std::string_view::npos;
  bool inside_brackets = false;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') inside_brackets = true;
    if (authority[i] == ']') inside_brackets = false;
    if (authority[i] == ':' && !inside_brackets) {
      colon = i;
      break;
    }
  }
  std::string_view host = authority.substr(0, colon);
  if (host.empty() && (special || colon != std::string_view::npos)) return error_text("empty host");
  url.host = host.empty() ? std::string() : VTRY(parse_host(host, special));
  url.has_host = true;
  if (colon == std::string_view::npos) return {};
  std::string_view port = authority.substr(colon + 1);
  if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return is_digit(c); })) {
    return error_text("invalid port");
  }
  if (port.empty()) return {};
  std::uint32_t number = 0;
  for (char c : port) {
    number = number * 10 + (c - '0');
    if (number > 65535) return error_text("invalid port");
  }
  if (default_port(url.scheme) != number) url.port = static_cast<std::uint16_t>(number);
  return {};
}

// What follows "file:": a host only after two slashes, where "localhost" is no host and a drive
// letter ("file://C:/x") is the path's start.
Status parse_file(Url& url, std::string_view rest) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  url.has_host = true;
  if (rest.size() >= 2 && separator(rest[0]) && separator(rest[1])) {
    std::string_view after = rest.substr(2);
    std::size_t end = 0;
    while (end < after.size() && !separator(after[end])) ++end;
    std::string_view host = after.substr(0, end);
    if (windows_drive_letter(host)) {
      url.path = parse_path(after, true, true);
      return {};
    }
    if (!host.empty()) {
      url.host = VTRY(parse_host(host, true));
      if (url.host == "localhost") url.host.clear();
    }
    url.path = parse_path(after.substr(end), true, true);
    return {};
  }
  url.path = parse_path(rest, true, true);
  return {};
}

}  // namespace

bool has_dot_segment(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (single_dot(segment) || double_dot(segment)) return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::uint16_t Url::effective_port() const {
  if (port) return *port;
  return default_port(scheme).value_or(0);
}

std::string Url::origin() const {
  std::string out = scheme + "://" + host;
  if (port) out += fmt::format(":{}", *port);
  return out;
}

std::string Url::serialize() const {
  std::string out = scheme + ":";
  if (has_host || is_special_scheme(scheme)) {
    out += "//";
    if (!user.empty() || !password.empty()) {
      out += user;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host;
    if (port) out += fmt::format(":{}", *port);
  } else if (path.starts_with("//")) {
    // Without it the path's first segment would be read as a host.
    out += "/.";
  }
  out += path;
  if (has_query) out += "?" + query;
  if (has_fragment) out += "#" + fragment;
  return out;
}

std::string Url::request_address() const {
  Url copy = *this;
  copy.has_fragment = false;
  copy.fragment.clear();
  return copy.serialize();
}

Result<Url> parse(std::string_view text) {
  const std::string input = preprocess(text);
  auto scheme_character = [](unsigned char c) {
    return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
  };
  std::size_t colon = 0;
  if (!input.empty() && is_alpha(input[0])) {
    while (colon < input.size() && scheme_character(input[colon])) ++colon;
  }
  if (colon == 0 || colon == input.size() || input[colon] != ':') return error_text("relative URL without a base");

  Url url;
  url.scheme = ascii_lower(std::string_view(input).substr(0, colon));
  const bool special = is_special_scheme(url.scheme);
  std::string_view rest = std::string_view(input).substr(colon + 1);

  // The first "#" starts the fragment and the first "?" before it the query, wherever they stand:
  // no other part holds either unencoded.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = percent_encode(rest.substr(hash + 1), EncodeSet::fragment);
    url.has_fragment = true;
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = percent_encode(rest.substr(question + 1), special ? EncodeSet::special_query : EncodeSet::query);
    url.has_query = true;
    rest = rest.substr(0, question);
  }

  if (url.scheme == "file") {
    VCHECK(parse_file(url, rest));
  } else if (special) {
    std::size_t begin = 0;
    while (begin < rest.size() && (rest[begin] == '/' || rest[begin] == '\\')) ++begin;
    std::size_t end = begin;
    while (end < rest.size() && rest[end] != '/' && rest[end] != '\\') ++end;
    VCHECK(parse_authority(url, rest.substr(begin, end - begin), true));
    url.path = parse_path(rest.substr(end), true, false);
  } else if (rest.starts_with("//")) {
    std::size_t end = std::min(rest.find('/', 2), rest.size());
    VCHECK(parse_authority(url, rest.substr(2, end - 2), false));
    if (end < rest.size()) url.path = parse_path(rest.substr(end), false, false);
  } else if (rest.starts_with("/")) {
    url.path = parse_path(rest, false, false);
  } else {
    url.path = parse_opaque_path(rest, url.has_query || url.has_fragment);
  }
  return url;
}

}  // namespace vantor::url
