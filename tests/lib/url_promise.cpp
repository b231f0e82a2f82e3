#include "lib/url_promise.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>

#include <array>
#include <memory>
#include <string>

namespace vantor::test {

namespace {

std::string shown(std::string_view text) {
  std::string out;
  for (unsigned char c : text) out += c < 0x20 || c >= 0x7F ? fmt::format("\\x{:02x}", c) : std::string(1, c);
  return out;
}

std::string describe(const url::Url& u) {
  return fmt::format("scheme={} user={} password={} host={} has_host={} port={} path={} query={}{} fragment={}{}",
                     u.scheme, shown(u.user), shown(u.password), shown(u.host), u.has_host,
                     u.port ? fmt::format("{}", *u.port) : "none", shown(u.path), u.has_query ? "?" : "-",
                     shown(u.query), u.has_fragment ? "#" : "-", shown(u.fragment));
}

std::optional<std::string> curl_part(CURLU* handle, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(handle, part, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

// Two spellings of one IPv6 address (libcurl keeps some as written, "[::ffff:102:304]") are one host.
bool same_host(const std::string& ours, const std::string& curls) {
  if (ours == curls) return true;
  if (ours.size() < 2 || ours.front() != '[' || curls.size() < 2 || curls.front() != '[') return false;
  std::array<unsigned char, 16> a{};
  std::array<unsigned char, 16> b{};
  return inet_pton(AF_INET6, ours.substr(1, ours.size() - 2).c_str(), a.data()) == 1 &&
         inet_pton(AF_INET6, curls.substr(1, curls.size() - 2).c_str(), b.data()) == 1 && a == b;
}

}  // namespace

std::optional<std::string> libcurl_reads_otherwise(const url::Url& url) {
  const std::string address = url.request_address();
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  // The flags a transfer's own reading of CURLOPT_URL uses.
  CURLUcode rc =
      curl_url_set(handle.get(), CURLUPART_URL, address.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return fmt::format("libcurl refuses {}: {}", shown(address), curl_url_strerror(rc));
  auto given = [](const std::string& part) { return part.empty() ? std::nullopt : std::optional(part); };
  struct Part {
    std::string_view name;
    std::optional<std::string> curls;
    std::optional<std::string> ours;
  };
  const std::array<Part, 7> parts{{
      {"scheme", curl_part(handle.get(), CURLUPART_SCHEME), url.scheme},
      {"user", curl_part(handle.get(), CURLUPART_USER), given(url.user)},
      {"password", curl_part(handle.get(), CURLUPART_PASSWORD), given(url.password)},
      {"host", curl_part(handle.get(), CURLUPART_HOST), url.host},
      {"port", curl_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT), std::to_string(url.effective_port())},
      {"path", curl_part(handle.get(), CURLUPART_PATH), url.path},
      {"query", curl_part(handle.get(), CURLUPART_QUERY), url.has_query ? std::optional(url.query) : std::nullopt},
  }};
  for (const auto& part : parts) {
    bool same = part.curls == part.ours;
    if (part.name == "host" && part.curls && part.ours) same = same_host(*part.ours, *part.curls);
    // An empty query and none send the same request line.
    if (part.name == "query" && part.curls.value_or("").empty() && part.ours.value_or("").empty()) same = true;
    if (!same) {
      return fmt::format("{} {} is read by libcurl from {} as {}", part.name, part.ours ? shown(*part.ours) : "none",
                         shown(address), part.curls ? shown(*part.curls) : "none");
    }
  }
  return std::nullopt;
}

std::optional<std::string> url_promise_broken(const shell::AllowList& list, std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed.ok()) return std::nullopt;
  const std::string written = parsed->serialize();
  auto again = url::parse(written);
  if (!again.ok()) {
    return fmt::format("{} is written as {}, which is refused: {}", shown(text), shown(written), again.error().text);
  }
  if (!(*again == *parsed)) {
    return fmt::format("{} is written as {}, which reads as another URL:\n  {}\n  {}", shown(text), shown(written),
                       describe(*parsed), describe(*again));
  }
  if (!list.admits(*parsed)) return std::nullopt;
  if (auto otherwise = libcurl_reads_otherwise(*parsed)) {
    return fmt::format("{} is admitted, and its {}", shown(text), *otherwise);
  }
  return std::nullopt;
}

}  // namespace vantor::test
