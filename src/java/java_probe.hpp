#pragma once
// Asking a Java executable which major version it is.

#include "lib/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::java {

// What a probe may take. A real Java answers "-version" in well under a second with a few hundred
// bytes; one that takes longer or prints more (a wrapper script waiting on something, a program
// that floods) is stopped and cannot serve.
inline constexpr std::chrono::milliseconds kProbeTimeLimit{10'000};
inline constexpr std::size_t kProbeMaxBytes = 64 * 1024;

struct ProbeBounds {
  std::chrono::milliseconds time_limit = kProbeTimeLimit;
  std::size_t max_bytes = kProbeMaxBytes;
};

enum class ProbeEnd { answered, timed_out, flooded };

struct JavaProbe {
  ProbeEnd end = ProbeEnd::answered;
  // With `answered`: the standard error text, when the exit status is 0 or standard error is not
  // empty; none when the program could not be started or ended silently with a failure.
  std::optional<std::string> text;
};

// Runs `program -version` (a bare name is looked up on the search path) in a process group of its
// own, with empty input and standard output discarded. Reading and waiting end together at the
// time limit, whether or not the pipe has closed (a wrapper's child may hold it open), or as soon
// as more than `max_bytes` arrived; then the whole group is killed, the program is collected, and
// no text is given (`timed_out`, `flooded`).
JavaProbe probe_java_version(const std::string& program, const ProbeBounds& bounds = {});

// Why a probe past a bound leaves the program unusable, for the player:
// "{program} did not answer “-version” within 10 s, so it was stopped" or
// "{program} printed more than 64 KiB for “-version”, so it was stopped".
std::string unusable_text(const std::string& program, const JavaProbe& probe, const ProbeBounds& bounds);

// probe_java_version's text (nothing past a bound as well).
std::optional<std::string> run_java_version(const std::string& program, const ProbeBounds& bounds = {});

// The major of the first `version "…"` in the text: 1.8.0_402 gives 8, 17.0.10 gives 17.
std::optional<std::uint32_t> parse_java_major(std::string_view text);

// The probe's text, asked once per binary for the life of the process: the answer is kept for the
// file the program resolves to, by its path, device, inode, size and modification time, and a
// binary that changed in any of them is asked again. Not kept when the program could not be
// started or changed while it ran. A probe past a bound is the error (unusable_text), never kept.
Result<std::optional<std::string>> java_version_text(const std::string& program, const ProbeBounds& bounds = {});

// java_version_text followed by parse_java_major: whether the major read is `major`; the error of
// a probe past a bound.
Result<bool> java_reports_major(const std::string& program, std::uint32_t major, const ProbeBounds& bounds = {});

// The same, a probe past a bound counting as another major.
bool java_has_major(const std::string& program, std::uint32_t major, const ProbeBounds& bounds = {});

}  // namespace vantor::java
