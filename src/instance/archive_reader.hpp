#pragma once
// An archive reader that frees itself, and the reader's last error as text.

#include <archive.h>

#include <memory>
#include <string>

namespace vantor::instance {

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;

inline std::string archive_text(archive* reader) {
  const char* text = archive_error_string(reader);
  return text != nullptr ? std::string(text) : std::string("unknown archive error");
}

}  // namespace vantor::instance
