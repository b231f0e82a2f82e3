#include "fuzz_support.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace vantor::fuzz {

namespace fs = std::filesystem;

void property_failed(std::string_view property, std::string_view seen) {
  std::fprintf(stderr, "property does not hold: %.*s\n", static_cast<int>(property.size()), property.data());
  if (!seen.empty()) std::fprintf(stderr, "seen: %.*s\n", static_cast<int>(seen.size()), seen.data());
  std::abort();
}

namespace {

struct Scratch {
  fs::path path;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "vantor-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) property_failed("a scratch folder can be made", pattern);
    path = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    make_removable(path);
    fs::remove_all(path, ec);
  }
  // Archives may leave read-only folders behind.
  static void make_removable(const fs::path& root) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
};

Scratch& scratch_folder() {
  static Scratch folder;
  return folder;
}

std::string file_text(const fs::path& path) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

}  // namespace

const fs::path& scratch() { return scratch_folder().path; }

void empty_scratch() {
  const fs::path& root = scratch();
  Scratch::make_removable(root);
  std::error_code ec;
  for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    fs::remove_all(it->path(), ec);
  }
}

Places fresh_places() {
  empty_scratch();
  Places places{scratch() / "instance", scratch() / "outside"};
  fs::create_directories(places.outside / "kept");
  ::close(file_of("the player's own file", "outside/kept/file"));
  return places;
}

Tree tree_of(const fs::path& root) {
  Tree tree;
  auto add = [&](const fs::path& path, const std::string& name) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    TreeEntry entry{.mode = st.st_mode, .inode = st.st_ino, .links = st.st_nlink, .size = S_ISDIR(st.st_mode) ? 0 : st.st_size};
    if (S_ISREG(st.st_mode)) entry.content = file_text(path);
    if (S_ISLNK(st.st_mode)) {
      std::error_code ec;
      entry.content = fs::read_symlink(path, ec).string();
    }
    tree.emplace(name, std::move(entry));
    return S_ISDIR(st.st_mode);
  };
  if (!add(root, ".")) return tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    add(it->path(), it->path().lexically_relative(root).string());
  }
  return tree;
}

bool resolves_beneath(const fs::path& path, const fs::path& root) {
  std::error_code ec;
  fs::path real_root = fs::canonical(root, ec);
  if (ec) return false;
  fs::path reached = fs::weakly_canonical(path, ec);
  if (ec) return true;  // a loop: it reaches nothing
  auto relative = reached.lexically_relative(real_root);
  return !relative.empty() && *relative.begin() != "..";
}

bool is_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    std::uint32_t value = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      auto b = static_cast<unsigned char>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      value = (value << 6) | (b & 0x3F);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

int file_of(std::string_view bytes, const std::string& name) {
  fs::path path = scratch() / name;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) property_failed("an input file can be written", path.string());
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) property_failed("an input file can be written", path.string());
    done += static_cast<std::size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

}  // namespace vantor::fuzz
