#pragma once
// Writing unpacked archive entries beneath one directory without ever leaving it. Paths are walked
// one component at a time from an open handle of the root: a symbolic link met on the way is
// followed only while where it leads stays beneath the root, and files are made under a temporary
// dot name and renamed into place, so an existing link at the name is replaced, never written
// through.

#include "instance/unique_fd.hpp"
#include "lib/result.hpp"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::instance {

// Splits on "/"; empty and "." pieces drop out.
std::vector<std::string> split_components(std::string_view path);

// Resolves "." and ".." without looking at the disk; false when a ".." would climb above the top.
bool normalize_components(std::vector<std::string>& components);

struct ResolveFailure {
  bool escapes = false;  // a link or a ".." leads outside the root
  int errnum = 0;        // otherwise the system error
  std::string text(const std::filesystem::path& root) const;
};

class ContainedDir {
 public:
  // The root must exist; the error is the OS text.
  static Result<ContainedDir> open(const std::filesystem::path& root);

  // A directory beneath the root, reached through `components` ("." ignored, ".." one up), missing
  // directories created (0777 before the umask) when `create` is set.
  UniqueFd directory(const std::vector<std::string>& components, bool create, ResolveFailure* failure) const;

  // Whether a symbolic link in the directory `parent` with the text `target` points beneath the
  // root, both by its text and through the links that exist now. Absolute targets never do.
  bool link_stays_inside(const std::vector<std::string>& parent, std::string_view target) const;

 private:
  explicit ContainedDir(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// A regular file being made in a directory: written under a temporary dot name beside `name` (never
// ending in ".jar") and renamed over it by commit(); removed when dropped uncommitted. Errors are
// OS texts.
class NewFile {
 public:
  static Result<NewFile> create(int dir_fd, const std::string& name, mode_t mode);
  NewFile(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  NewFile& operator=(NewFile&&) = delete;
  ~NewFile();

  int fd() const { return fd_.get(); }
  Status write(std::string_view bytes);
  Status write_at(std::string_view bytes, off_t offset);
  Status commit();

 private:
  NewFile(int dir_fd, std::string name, std::string temp, UniqueFd fd)
      : dir_fd_(dir_fd), name_(std::move(name)), temp_(std::move(temp)), fd_(std::move(fd)) {}
  int dir_fd_;
  std::string name_;
  std::string temp_;
  UniqueFd fd_;
  bool done_ = false;
};

}  // namespace vantor::instance
