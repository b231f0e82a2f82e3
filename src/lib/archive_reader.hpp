#pragma once
// An archive reader (libarchive) that frees itself, the reader's last error as text, and the bounds
// an archive from outside must stay within when it is unpacked.

#include "lib/handles.hpp"
#include "lib/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace vantor {

inline std::string archive_text(archive* reader) {
  const char* text = archive_error_string(reader);
  return text != nullptr ? std::string(text) : std::string("unknown archive error");
}

// Whether the zip entry the reader has just opened is stored or deflated. The reader names each
// entry's method in the archive's format name ("ZIP 2.0 (deflation)"); it would also unpack bzip2,
// LZMA, XZ and Zstandard entries, which a jar or a runtime never holds.
inline bool zip_entry_stored_or_deflated(archive* reader) {
  const char* format_name = archive_format_name(reader);
  std::string_view name = format_name != nullptr ? format_name : "";
  return name.ends_with("(uncompressed)") || name.ends_with("(deflation)");
}

// How far one archive may expand: the bytes of all its files together (what each entry declares or
// writes, whichever is more, so a sparse or lying entry counts at its full length) and the number
// of its entries (skipped ones included).
struct ArchiveLimits {
  std::uint64_t bytes = 0;
  std::uint64_t entries = 0;
};

// Counts an archive's expansion against its limits while it is unpacked; each step answers the
// refusal's text once a limit is passed.
class ExpansionBudget {
 public:
  explicit ExpansionBudget(ArchiveLimits limits) : limits_(limits) {}

  Status entry() {
    if (++entries_ > limits_.entries) return error("archive holds more than {} entries", limits_.entries);
    entry_end_ = 0;
    return {};
  }

  // The current entry reaches at least `end` bytes.
  Status reach(std::uint64_t end) {
    if (end > entry_end_) entry_end_ = end;
    if (entry_end_ > limits_.bytes || bytes_ > limits_.bytes - entry_end_) {
      return error("archive expands to more than {}", size_text(limits_.bytes));
    }
    return {};
  }

  // The current entry is complete.
  void close_entry() {
    bytes_ += entry_end_;
    entry_end_ = 0;
  }

 private:
  static std::string size_text(std::uint64_t bytes) {
    if (bytes % (std::uint64_t{1} << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
    return fmt::format("{} bytes", bytes);
  }

  ArchiveLimits limits_;
  std::uint64_t entries_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t entry_end_ = 0;
};

}  // namespace vantor
