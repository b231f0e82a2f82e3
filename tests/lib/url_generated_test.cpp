#include "lib/url_promise.hpp"

#include "support/release_allow_list.hpp"

#include <gtest/gtest.h>

#include <array>

namespace vantor::url {
namespace {

using namespace std::string_view_literals;

// splitmix64: the same URLs on every machine and standard library, so a failure here is a failure
// everywhere and names the text that shows it.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return next() % n; }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <std::size_t N>
  std::string_view pick(const std::array<std::string_view, N>& choices) {
    return choices[below(N)];
  }

 private:
  std::uint64_t state_;
};

constexpr std::array kSchemes{"https"sv, "https"sv, "https"sv, "https"sv, "https"sv, "https"sv, "https"sv, "http"sv,
                              "http"sv, "HTTPS"sv, "hTtP"sv, "wss"sv, "ftp"sv, "file"sv, "vantor"sv, "foo+bar"sv};
constexpr std::array kSlashes{"//"sv, "//"sv, "//"sv, "//"sv, "/"sv, ""sv, "\\\\"sv, "///"sv, "/\\"sv, "\\/"sv, "////"sv};
constexpr std::array kHosts{"meridia.gg"sv, "meridia.gg"sv, "meridia.gg"sv, "localhost"sv, "127.0.0.1"sv,
                            "api.modrinth.com"sv, "play.example.net"sv, "[::1]"sv, "[0:0::1]"sv,
                            "[::ffff:127.0.0.1]"sv, "2130706433"sv, "0x7f.1"sv, "127.1"sv, "meridia.gg."sv,
                            "xn--mrida-bsa.gg"sv};
constexpr std::array kLabels{"cdn"sv, "a"sv, "a%2541"sv, "x%41"sv, "A_B"sv, "1"sv, "0x1"sv, "b~c"sv};
constexpr std::array kHostPieces{"%"sv, "%25"sv, "@"sv, ":"sv, "\\"sv, "/"sv, "."sv, "!"sv, "*"sv, "_"sv, "~"sv,
                                 "|"sv, "^"sv, "\0"sv, " "sv, "\t"sv, "\xC3\xA9"sv, "%2e"sv, "%00"sv, "%40"sv,
                                 "%3A"sv, "%5C"sv, "%2F"sv, "["sv, "]"sv, "%5B"sv, "#"sv, "?"sv, "%20"sv,
                                 "%C3%A9"sv};
constexpr std::array kPorts{""sv, ""sv, "443"sv, "443"sv, "0"sv, "00080"sv, "0443"sv, "80"sv, "3100"sv, "27100"sv,
                            "27112"sv, "8080"sv, "65535"sv, "65536"sv, "1a"sv, "-1"sv, "99999999999"sv};
constexpr std::array kPathStarts{""sv, "/"sv, "/i/"sv, "/i"sv, "/api/play"sv, "/auth/launcher/"sv, "\\i\\"sv,
                                 "/x/../i/"sv, "/i/%2e%2e/"sv, "/api/play/../play"sv};
constexpr std::array kTextPieces{"a"sv, "b"sv, "."sv, ".."sv, "%2e"sv, "%2E%2e"sv, ".%2e"sv, " "sv, "\""sv, "<"sv,
                                 ">"sv, "`"sv, "{"sv, "}"sv, "|"sv, "^"sv, "["sv, "]"sv, "%"sv, "%25"sv, "%zz"sv,
                                 "%41"sv, "\xC3\xA9"sv, "\x80"sv, "\xFF"sv, "\0"sv, "\t"sv, "\n"sv, "?"sv, "#"sv,
                                 "/"sv, "\\"sv, "'"sv, "+"sv, "&"sv, "="sv, ";"sv, ":"sv, "@"sv, "~"sv, "!"sv,
                                 "$"sv, "*"sv, "("sv, ")"sv, ","sv, "\x7F"sv, "\x01"sv, "%20"sv};
constexpr std::array kBlanks{" "sv, "\t"sv, "\x01"sv, "\n"sv, "\0"sv};

std::string pieces(Generator& g, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += g.pick(kTextPieces);
  return out;
}

// A host near one the allow list names, with some of its bytes escaped (once, or as an escape of
// an escape), in upper case, or with a piece that two readers may read differently.
std::string host(Generator& g) {
  std::string name(g.pick(kHosts));
  if (g.chance(60)) name = fmt::format("{}.{}", g.pick(kLabels), name);
  std::string out;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    switch (g.below(40)) {
      case 0:
      case 1:
        out += fmt::format("%{:02X}", byte);
        break;
      case 2:
        out += fmt::format("%25{:02x}", byte);
        break;
      case 3:
      case 4:
        out += static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 32 : byte);
        break;
      default:
        out += c;
    }
  }
  if (g.chance(10)) out.insert(g.below(out.size() + 1), g.pick(kHostPieces));
  return out;
}

std::string generated_url(Generator& g) {
  std::string out;
  if (g.chance(5)) out += g.pick(kBlanks);
  out += g.pick(kSchemes);
  out += ':';
  out += g.pick(kSlashes);
  if (g.chance(15)) {
    out += pieces(g, 1 + g.below(3));
    if (g.chance(30)) out += "@" + pieces(g, g.below(3));
    out += '@';
  }
  out += host(g);
  if (g.chance(20)) out += fmt::format(":{}", g.pick(kPorts));
  out += g.pick(kPathStarts);
  for (std::size_t i = g.below(5); i > 0; --i) {
    out += g.pick(kTextPieces);
    if (g.chance(40)) out += '/';
  }
  if (g.chance(40)) out += "?" + pieces(g, g.below(4));
  if (g.chance(30)) out += "#" + pieces(g, g.below(4));
  if (g.chance(5)) out += g.pick(kBlanks);
  if (g.chance(10)) {
    std::size_t at = g.below(out.size() + 1);
    auto byte = static_cast<char>(g.below(256));
    switch (g.below(3)) {
      case 0:
        out.insert(at, 1, byte);
        break;
      case 1:
        if (at < out.size()) out[at] = byte;
        break;
      default:
        if (at < out.size()) out.erase(at, 1);
    }
  }
  return out;
}

TEST(GeneratedUrls, LibcurlReachesWhatTheAllowListChecked) {
  constexpr int kUrls = 100000;
  // A release build's list names the real hosts; this build's, the loopback stand-ins.
  const auto& release = test::release_allow_list();
  const std::array<const shell::AllowList*, 2> lists{&release, &shell::AllowList::from_build_settings()};
  Generator g(0x5EED0040);
  int admitted = 0;
  int broken = 0;
  for (int i = 0; i < kUrls && broken < 5; ++i) {
    const std::string text = generated_url(g);
    for (const auto* list : lists) {
      if (auto failure = test::url_promise_broken(*list, text)) {
        ADD_FAILURE() << *failure;
        ++broken;
        break;
      }
    }
    auto parsed = parse(text);
    if (parsed.ok() && release.admits(*parsed)) ++admitted;
  }
  // Guards the generator, not the reader: most of what it makes must reach the allow list's check.
  EXPECT_GT(admitted, kUrls / 20);
}

}  // namespace
}  // namespace vantor::url
