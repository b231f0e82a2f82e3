#pragma once
// Trees deeper than a path can name: built by descriptors, one level at a time, never holding more
// than two open. Shared by the suites that remove such trees.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantor::test {

struct DeepTree {
  int depth = 0;
  std::string name;                  // of the folder at every level
  std::vector<int> link_out_at = {}; // levels that hold links leading outside
  int files_per_level = 0;
  bool link_out_every_level = false;
};

// `top` (made with its parents) holds the tree; the links lead to `outside` (a folder) and to its
// file "keep", absolutely and by climbing out with "..".
inline void make_deep_tree(const std::filesystem::path& top, const DeepTree& tree, const std::filesystem::path& outside) {
  std::filesystem::create_directories(top);
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open " + top.string());
  std::string climb;
  for (int level = 1; level <= tree.depth; ++level) {
    if (::mkdirat(fd, tree.name.c_str(), 0777) != 0) throw std::runtime_error("mkdir at level " + std::to_string(level));
    int child = ::openat(fd, tree.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    if (child < 0) throw std::runtime_error("open at level " + std::to_string(level));
    fd = child;
    climb += "../";
    for (int i = 0; i < tree.files_per_level; ++i) {
      int file = ::openat(fd, ("f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      if (file < 0 || ::write(file, "x", 1) != 1) throw std::runtime_error("file at level " + std::to_string(level));
      ::close(file);
    }
    bool links = tree.link_out_every_level ||
                 std::find(tree.link_out_at.begin(), tree.link_out_at.end(), level) != tree.link_out_at.end();
    if (links) {
      (void)::symlinkat(outside.c_str(), fd, "out");
      (void)::symlinkat((outside / "keep").c_str(), fd, "keep");
      (void)::symlinkat((climb + "../../../../../../..").c_str(), fd, "up");
    }
  }
  ::close(fd);
}

// The number of entries directly in `dir`.
inline std::size_t count_entries(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

// Lowers the soft limit of open files for the scope (0: leaves it).
class ScopedOpenFileLimit {
 public:
  explicit ScopedOpenFileLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    if (soft == 0) return;
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) throw std::runtime_error("setrlimit");
  }
  ~ScopedOpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  ScopedOpenFileLimit(const ScopedOpenFileLimit&) = delete;
  ScopedOpenFileLimit& operator=(const ScopedOpenFileLimit&) = delete;

 private:
  rlimit saved_{};
};

}  // namespace vantor::test
