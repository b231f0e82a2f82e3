#pragma once
// Unpacking a zip archive (a natives jar, a Java runtime) beneath a directory.

#include "lib/archive_reader.hpp"
#include "lib/contained_dir.hpp"
#include "lib/result.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vantor {

struct ZipRules {
  bool skip_directories = false;  // directory entries are skipped rather than created
  bool skip_meta_inf = false;     // entries whose first component is "META-INF" are skipped
  std::string_view open_label;    // "{label}: {}" when the archive cannot be read
  std::string_view entry_label;   // "{label}: {}" when an entry cannot be opened
  // Where each file is written until it is complete (an open directory); -1: beside the file. On
  // another file system than the file's directory, the complete file is copied beside it and then
  // renamed there.
  int temp_dir_fd = -1;
  ArchiveLimits limits;  // past either, "{entry label}: archive expands to more than {} MiB" / "... holds more than {} entries"
};

// Entries in central-directory order. An entry that cannot be opened fails the whole archive, and
// so does one compressed with anything but store or deflate ("{entry label}: Compression method not
// supported"); a name with a ".." that climbs above the top, or an absolute one, is skipped; every
// other entry becomes a regular file (0666 before the umask) at `prefix` joined with its name
// beneath `root`, its stored permissions, times and link kind not applied. The directories of
// `prefix` are created only when the first file or directory is written. Failures: "create {}: {}"
// (a directory), "write {}: {}" (a file), "extract {}: {}" (the data, a CRC-32 mismatch included),
// "unsafe path: {}" (a link on the way leads outside the root). A failure leaves what was complete
// before it; the file being written goes.
Status extract_zip(int archive_fd, const ContainedDir& root, const std::vector<std::string>& prefix,
                   const ZipRules& rules);

}  // namespace vantor
