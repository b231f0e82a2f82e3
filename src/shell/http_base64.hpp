#pragma once
// Standard base64 (with padding), the form bodies and signatures travel in.

#include <optional>
#include <string>
#include <string_view>

namespace vantor::shell {

std::string base64_encode(std::string_view bytes);
// None when the text is not base64; line breaks and blanks are skipped.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace vantor::shell
