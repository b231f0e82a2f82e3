#pragma once
// Asking a Java executable which major version it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::java {

// Runs `program -version` (a bare name is looked up on the search path) with empty input and
// standard output discarded; the text is standard error, when the exit status is 0 or standard
// error is not empty. Nothing when it cannot be started.
std::optional<std::string> run_java_version(const std::string& program);

// The major of the first `version "…"` in the text: 1.8.0_402 gives 8, 17.0.10 gives 17.
std::optional<std::uint32_t> parse_java_major(std::string_view text);

bool java_has_major(const std::string& program, std::uint32_t major);

}  // namespace vantor::java
