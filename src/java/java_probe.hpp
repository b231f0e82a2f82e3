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

// run_java_version's text, asked once per binary for the life of the process: the answer is kept
// for the file the program resolves to, by its path, device, inode, size and modification time,
// and a binary that changed in any of them is asked again. Not kept when the program could not be
// started or changed while it ran.
std::optional<std::string> java_version_text(const std::string& program);

// java_version_text followed by parse_java_major: true exactly when the major read is `major`.
bool java_has_major(const std::string& program, std::uint32_t major);

}  // namespace vantor::java
