#pragma once
// Small zip and tar.gz archives built in the test, hostile entries included (the writer keeps
// names exactly as given).

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::test {

struct ArchiveEntry {
  enum class Type { file, directory, symlink, hardlink };
  std::string name;
  std::string data;
  Type type = Type::file;
  mode_t mode = 0644;
  std::string link;  // symlink target or hard link source
};

inline ArchiveEntry file_entry(std::string name, std::string data, mode_t mode = 0644) {
  return {std::move(name), std::move(data), ArchiveEntry::Type::file, mode, {}};
}
inline ArchiveEntry dir_entry(std::string name, mode_t mode = 0755) {
  return {std::move(name), {}, ArchiveEntry::Type::directory, mode, {}};
}
inline ArchiveEntry symlink_entry(std::string name, std::string target) {
  return {std::move(name), {}, ArchiveEntry::Type::symlink, 0777, std::move(target)};
}
inline ArchiveEntry hardlink_entry(std::string name, std::string source) {
  return {std::move(name), {}, ArchiveEntry::Type::hardlink, 0644, std::move(source)};
}

// Entries deflated unless `stored`.
std::string make_zip(const std::vector<ArchiveEntry>& entries, bool stored = false);
std::string make_tar_gz(const std::vector<ArchiveEntry>& entries);

// `bytes` compressed as one gzip stream (a tar built by hand, say).
std::string gzip_bytes(const std::string& bytes);

// One ustar header block for a regular file `name` that declares `size` bytes; no data follows,
// so an archive can claim any size without holding it.
std::string tar_header(const std::string& name, std::uint64_t size);

// A shell script that prints what a Java of that version prints for -version, on standard error.
std::string fake_java_script(const std::string& version);

}  // namespace vantor::test
