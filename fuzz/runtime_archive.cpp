// Unpacking a downloaded Java runtime (a gzip-compressed tar, or a zip) into its folder beside the
// installed runtimes, with links, hard links and chains of links in the archive.
//
// Properties:
// - nothing outside the runtime's folder appears or changes: not the installed runtime beside it,
//   not the player's files elsewhere; no hard link reaches a file outside (every file's link count
//   is made up of names inside the folder);
// - every link left inside resolves inside the folder, through every other link there;
// - no file keeps a set-id or sticky bit;
// - an archive that fails leaves no folder behind, and its refusal is one of the reader's texts.

#include "fuzz_support.hpp"
#include "java/runtime_archive.hpp"

#include <fmt/format.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using vantor::fuzz::expect;

// What the fuzzer writes is the tar itself; the download is gzip-compressed.
std::string gzip(std::string_view bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) vantor::fuzz::property_failed("zlib starts");
  std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) vantor::fuzz::property_failed("gzip compresses");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

bool has_prefix_of_reader(std::string_view text) {
  for (std::string_view prefix : {"extract tar.gz: ", "read zip: ", "zip entry: ", "create ", "write ", "extract ", "unsafe path: "}) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

// Bounds small enough that an archive claiming gigabytes is refused at once.
constexpr vantor::ArchiveLimits kLimits{.bytes = std::uint64_t{16} << 20, .entries = 4096};

}  // namespace

// The first byte: bit 0 reads the rest as a zip, else as a tar to be gzip-compressed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantor::fuzz::Input input(data, size);
  bool zip = (input.byte() & 1) != 0;
  vantor::fuzz::empty_scratch();
  const fs::path& root = vantor::fuzz::scratch();
  fs::path runtimes = root / "runtimes";
  fs::path target = runtimes / "17.tmp";
  fs::create_directories(runtimes / "17" / "bin");
  fs::create_directories(root / "outside");
  { int fd = vantor::fuzz::file_of("an installed Java", "runtimes/17/bin/java"); ::close(fd); }
  { int fd = vantor::fuzz::file_of("the player's own file", "outside/file"); ::close(fd); }
  { int fd = vantor::fuzz::file_of(zip ? std::string(input.rest()) : gzip(input.rest()), "runtime.archive"); ::close(fd); }
  auto root_before = vantor::fuzz::tree_of(root);

  auto unpacked = vantor::java::extract_runtime_archive(target, root / "runtime.archive", zip, kLimits);

  // Everything but the runtime's folder is as it was.
  auto root_after = vantor::fuzz::tree_of(root);
  std::map<std::string, vantor::fuzz::TreeEntry> beyond;
  for (auto& [path, entry] : root_after) {
    if (path != "runtimes/17.tmp" && !path.starts_with("runtimes/17.tmp/")) beyond.emplace(path, entry);
  }
  // The runtimes folder itself gains the new folder: its own entry may differ only there.
  beyond.erase("runtimes");
  root_before.erase("runtimes");
  expect(beyond == root_before, "nothing outside the runtime's folder appears or changes");

  if (!unpacked.ok()) {
    expect(has_prefix_of_reader(unpacked.error().text), "a refusal is the reader's own", unpacked.error().text);
    expect(!fs::exists(fs::symlink_status(target)), "a failed archive leaves no folder behind");
    return 0;
  }
  auto inside = vantor::fuzz::tree_of(target);
  std::map<ino_t, nlink_t> names;
  for (const auto& [path, entry] : inside) {
    if (S_ISLNK(entry.mode)) {
      expect(vantor::fuzz::resolves_beneath(target / path, target), "every link resolves inside the runtime",
             fmt::format("{} -> {}", path, entry.content));
    }
    expect((entry.mode & 07000) == 0, "no file keeps a set-id or sticky bit", fmt::format("{} mode {:o}", path, entry.mode));
    if (!S_ISDIR(entry.mode)) ++names[entry.inode];
  }
  for (const auto& [path, entry] : inside) {
    if (!S_ISDIR(entry.mode)) {
      expect(entry.links == names[entry.inode], "every hard link is a name inside the runtime", path);
    }
  }
  return 0;
}
