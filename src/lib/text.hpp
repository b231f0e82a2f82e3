#pragma once
// Byte-wise text helpers for protocol text (schemes, hosts, header names), where only ASCII letters
// have a case and the locale must not matter.

#include <string>
#include <string_view>

namespace vantor {

// ASCII letters folded to lower case; every other byte as it is.
std::string ascii_lower(std::string_view text);

// Equal after folding ASCII letters to lower case.
bool iequals(std::string_view a, std::string_view b);

// `text` without the leading and trailing bytes that are among `blanks`.
std::string_view trim(std::string_view text, std::string_view blanks);

}  // namespace vantor
