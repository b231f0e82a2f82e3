#pragma once
// A text written for an error message so that every character can be seen: between double
// quotes, with backslash escapes for quotes, backslashes, tab, carriage return, line feed and NUL,
// and \u{hex} for other characters that would not show (controls, format characters, combining
// marks, private use).

#include <string>
#include <string_view>

namespace vantor::instance {

std::string quoted_text(std::string_view text);

}  // namespace vantor::instance
