#include "lib/url.hpp"

#include "lib/text.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <vector>

namespace vantor::url {

namespace {

using CurlUrlPtr = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

// WHATWG: strip leading and trailing C0 controls and spaces, remove every tab and line break.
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

std::optional<std::string> get_part(CURLU* handle, CURLUPart part, unsigned flags = 0) {
  CurlText value;
  if (curl_url_get(handle, part, &value.text, flags) != CURLUE_OK || value.text == nullptr) return std::nullopt;
  return std::string(value.text);
}

// IPv4 host forms: up to four parts, each decimal, octal (leading 0) or hex (0x); the last part
// fills the remaining bytes.
std::optional<std::string> normalize_ipv4(std::string_view host) {
  if (host.empty()) return std::nullopt;
  std::string_view rest = host;
  if (rest.back() == '.') rest.remove_suffix(1);
  std::array<std::uint64_t, 4> parts{};
  std::size_t count = 0;
  while (true) {
    auto dot = rest.find('.');
    std::string_view piece = rest.substr(0, dot);
    if (piece.empty() || count == 4) return std::nullopt;
    int base = 10;
    if (piece.size() > 1 && piece[0] == '0' && (piece[1] == 'x' || piece[1] == 'X')) {
      base = 16;
      piece.remove_prefix(2);
    } else if (piece.size() > 1 && piece[0] == '0') {
      base = 8;
      piece.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : piece) {
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
        digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
      } else {
        return std::nullopt;
      }
      if (digit >= base) return std::nullopt;
      value = value * base + digit;
      if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    parts[count++] = value;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  std::uint64_t address = 0;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (parts[i] > 255) return std::nullopt;
    address = (address << 8) | parts[i];
  }
  std::uint64_t last = parts[count - 1];
  std::size_t last_bytes = 5 - count;
  if (last >= (1ull << (8 * last_bytes))) return std::nullopt;
  address = (address << (8 * last_bytes)) | last;
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 255, (address >> 16) & 255, (address >> 8) & 255,
                     address & 255);
}

bool ends_in_number(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  auto dot = host.rfind('.');
  std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  if (std::all_of(last.begin(), last.end(), [](unsigned char c) { return std::isdigit(c); })) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         std::all_of(last.begin() + 2, last.end(), [](unsigned char c) { return std::isxdigit(c); });
}

bool single_dot(std::string_view segment) { return segment == "." || iequals(segment, "%2e"); }

bool double_dot(std::string_view segment) {
  return segment == ".." || iequals(segment, ".%2e") || iequals(segment, "%2e.") || iequals(segment, "%2e%2e");
}

// Browsers resolve percent-encoded dot segments like plain ones; the URL API leaves them in place,
// which would let "/i/%2e%2e/x" look like a path under "/i/".
std::string resolve_dot_segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t at = 1;  // after the leading "/"
  bool trailing = false;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    std::string_view segment = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    bool last = slash == std::string_view::npos;
    trailing = false;
    if (double_dot(segment)) {
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else if (single_dot(segment)) {
      trailing = true;
    } else {
      out.push_back(segment);
    }
    if (last) break;
    at = slash + 1;
  }
  std::string result;
  for (auto segment : out) {
    result += "/";
    result += segment;
  }
  if (trailing || result.empty()) result += "/";
  return result;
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
  bool authority = !host.empty() || is_special_scheme(scheme);
  if (authority) {
    out += "//";
    if (!user.empty() || !password.empty()) {
      out += user;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host;
    if (port) out += fmt::format(":{}", *port);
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
  std::string input = preprocess(text);
  // Special schemes read "\" as "/"; only the part before the query is affected.
  auto colon = input.find(':');
  std::string special = colon == std::string::npos ? std::string() : ascii_lower(input.substr(0, colon));
  if (is_special_scheme(special)) {
    auto stop = input.find_first_of("?#");
    std::replace(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(std::min(stop, input.size())), '\\', '/');
  }
  if (is_special_scheme(special) && special != "file") {
    // Any run of slashes (none included) introduces the authority, and of several "@" in it the last
    // one ends the user information: "https:/a@b@c" is the host c, as a browser reads it.
    std::size_t slashes = input.find_first_not_of('/', colon + 1);
    if (slashes == std::string::npos) slashes = input.size();
    input.replace(colon + 1, slashes - colon - 1, "//");
    std::size_t begin = colon + 3;
    std::size_t end = std::min(input.find_first_of("/?#", begin), input.size());
    std::size_t last_at = input.rfind('@', end == begin ? begin : end - 1);
    if (last_at != std::string::npos && last_at >= begin) {
      std::string user = input.substr(begin, last_at - begin);
      std::string escaped;
      for (char c : user) escaped += c == '@' ? std::string("%40") : std::string(1, c);
      input.replace(begin, last_at - begin, escaped);
    }
  }

  CurlUrlPtr handle(curl_url(), &curl_url_cleanup);
  if (!handle) return error_text("out of memory");
  CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, input.c_str(),
                              CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE);
  if (rc != CURLUE_OK) {
    // An opaque URL of a non-special scheme ("mailto:a@b", "data:..."): no authority to parse.
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(input[0])) &&
        input.compare(colon + 1, 2, "//") != 0) {
      std::string scheme = ascii_lower(input.substr(0, colon));
      bool valid = std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
      });
      if (valid && !is_special_scheme(scheme)) {
        Url url;
        url.scheme = scheme;
        url.path = input.substr(colon + 1);
        return url;
      }
    }
    return error_text(curl_url_strerror(rc));
  }

  Url url;
  url.scheme = ascii_lower(get_part(handle.get(), CURLUPART_SCHEME).value_or(""));
  if (url.scheme.empty()) return error_text("relative URL without a base");
  url.user = get_part(handle.get(), CURLUPART_USER).value_or("");
  url.password = get_part(handle.get(), CURLUPART_PASSWORD).value_or("");
  url.host = get_part(handle.get(), CURLUPART_HOST).value_or("");
  // A browser knows no zone in an address; left out, the request would go to another host.
  if (get_part(handle.get(), CURLUPART_ZONEID)) return error_text("invalid IPv6 address");
  if (is_special_scheme(url.scheme)) {
    url.host = ascii_lower(url.host);
    if (url.host.empty() && url.scheme != "file") return error_text("empty host");
    if (!url.host.empty() && url.host.front() != '[' && ends_in_number(url.host)) {
      auto ipv4 = normalize_ipv4(url.host);
      if (!ipv4) return error_text("invalid IPv4 address");
      url.host = *ipv4;
    }
  }
  if (auto port = get_part(handle.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT)) {
    unsigned long number = std::stoul(*port);
    if (!default_port(url.scheme) || *default_port(url.scheme) != number) {
      url.port = static_cast<std::uint16_t>(number);
    }
  }
  url.path = get_part(handle.get(), CURLUPART_PATH).value_or("");
  if (url.path.empty() && is_special_scheme(url.scheme)) url.path = "/";
  if (is_special_scheme(url.scheme) && !url.path.empty() && url.path.front() == '/' &&
      url.path.find('%') != std::string::npos) {
    url.path = resolve_dot_segments(url.path);
  }
  if (auto query = get_part(handle.get(), CURLUPART_QUERY)) {
    url.query = *query;
    url.has_query = true;
  }
  if (auto fragment = get_part(handle.get(), CURLUPART_FRAGMENT)) {
    url.fragment = *fragment;
    url.has_fragment = true;
  }
  return url;
}

}  // namespace vantor::url
