// The reading of what `java -version` prints: the major is read exactly by the rule, whatever
// surrounds the version text, and nothing else is ever read as one.
//
// Property: parse_java_major agrees with this reading of the rule, written apart from it: the
// text between the first `version "` and the next double quote, split at ".", "_", "-" and "+";
// the second piece when the first is exactly "1", else the first; one or more ASCII digits that
// fit in 32 bits.

#include "fuzz_support.hpp"
#include "java/java_probe.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>

namespace {

std::optional<std::uint32_t> major_by_the_rule(std::string_view text) {
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i + 9 <= text.size(); ++i) {
    if (text.compare(i, 9, "version \"") == 0) {
      found = i + 9;
      break;
    }
  }
  if (found == std::string_view::npos) return std::nullopt;
  std::size_t end = found;
  while (end < text.size() && text[end] != '"') ++end;
  if (end == text.size()) return std::nullopt;

  std::string pieces[2];
  int piece = 0;
  for (std::size_t i = found; i < end && piece < 2; ++i) {
    char c = text[i];
    if (c == '.' || c == '_' || c == '-' || c == '+') {
      ++piece;
    } else {
      pieces[piece] += c;
    }
  }
  bool first_is_one = pieces[0] == "1";
  if (first_is_one && piece == 0) return std::nullopt;  // "1" alone
  const std::string& chosen = first_is_one ? pieces[1] : pieces[0];
  if (chosen.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : chosen) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string shown(const std::optional<std::uint32_t>& major) { return major ? std::to_string(*major) : "nothing"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = vantor::java::parse_java_major(text);
  auto expected = major_by_the_rule(text);
  vantor::fuzz::expect(read == expected, "the major is read by the rule and only by it",
                       fmt::format("read {}, the rule gives {}", shown(read), shown(expected)));
  return 0;
}
