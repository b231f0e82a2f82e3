#pragma once
// What the fuzz targets share: the check of a target's property (a failed one aborts, so libFuzzer
// keeps the input and the replay fails), a scratch folder of the process, a picture of a file tree
// to compare before and after, and the splitting of one input into the pieces a target needs.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace vantor::fuzz {

// Ends the process with the property that does not hold and what was seen.
[[noreturn]] void property_failed(std::string_view property, std::string_view seen = {});

inline void expect(bool holds, std::string_view property, std::string_view seen = {}) {
  if (!holds) property_failed(property, seen);
}

// A folder of this process under the temporary directory, removed when the process ends; each
// input starts from an empty one.
const std::filesystem::path& scratch();
void empty_scratch();

// The scratch folder emptied, holding "instance" (not made yet) and beside it "outside" with one
// file of the player's: where a target writes, and what must stay as it was.
struct Places {
  std::filesystem::path instance;
  std::filesystem::path outside;
};
Places fresh_places();

// One entry of a file tree, as lstat sees it (links never followed).
struct TreeEntry {
  mode_t mode = 0;
  ino_t inode = 0;
  nlink_t links = 0;
  off_t size = 0;
  std::string content;  // a regular file's bytes, or a link's target
  bool operator==(const TreeEntry&) const = default;
};
using Tree = std::map<std::string, TreeEntry>;  // by path relative to the root

// Everything beneath `root`, the root itself as "." (nothing when it does not exist).
Tree tree_of(const std::filesystem::path& root);

// Whether `path` resolves (links followed, as far as they exist) to `root` or beneath it. A link
// loop or a dangling link never leaves the folder it is in, so only what exists counts.
bool resolves_beneath(const std::filesystem::path& path, const std::filesystem::path& root);

// Reads an input front to back: single bytes for choices, the rest as text.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    auto value = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
  }
  // Up to the next `separator` (dropped), or everything left.
  std::string_view until(char separator) {
    auto at = rest_.find(separator);
    std::string_view piece = rest_.substr(0, at);
    rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
    return piece;
  }
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// Whether `bytes` are UTF-8 as Unicode defines it (no overlong form, no surrogate, nothing past
// U+10FFFF); NUL is a character like any other.
bool is_utf8(std::string_view bytes);

// `bytes` written to a new file in the scratch folder, opened for reading.
int file_of(std::string_view bytes, const std::string& name);

}  // namespace vantor::fuzz
