#pragma once
// Files that a crash, a full disk or a concurrent reader must never see half-written are written to
// a temporary file in the same directory and renamed over the target at the end. The temporary name
// starts with a dot and never ends in ".jar", so the game's loaders (which scan mods/*.jar) and file
// listings that skip hidden entries never pick it up.
//
// Failures carry only the cause (the OS error text); callers put their own action in front.

#include "lib/handles.hpp"
#include "lib/result.hpp"

#include <fcntl.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace vantor {

// A fresh temporary name for a file called `name` in the same directory: a dot, the name (cut to
// leave room within the 255-byte name limit), a random part and ".part".
std::string temp_sibling_name(const std::string& name);

// Whether `name` has the form temp_sibling_name gives: what an interrupted write leaves behind.
bool is_temp_sibling_name(std::string_view name);

// Whether `name` has that form for a file called `target` exactly.
bool is_temp_sibling_of(std::string_view name, const std::string& target);

class AtomicFile {
 public:
  // Creates the temporary file beside `target` with `mode` (before the umask).
  static Result<AtomicFile> create(const std::filesystem::path& target, mode_t mode = 0666);

  // The same inside an open directory (ContainedDir hands them out): `name` is a plain name in
  // `dir_fd`, which must stay open until the file is committed or dropped. No path is walked again,
  // so nothing put in the directory's place meanwhile is written through.
  static Result<AtomicFile> create_at(int dir_fd, const std::string& name, mode_t mode = 0666);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();  // an uncommitted temporary file is removed

  Status write(std::string_view bytes);
  // At `offset`, leaving the file position alone (an archive entry's blocks, holes left as holes).
  Status write_at(std::string_view bytes, off_t offset);
  int fd() const { return fd_.get(); }
  // Relative to the directory of create_at in that form.
  const std::filesystem::path& temp_path() const { return temp_; }
  const std::filesystem::path& target() const { return target_; }

  // Moves the file into place. `sync` flushes it to disk first. Without `replace`, an existing
  // target is left alone and the commit fails with "File exists (os error 17)".
  Status commit(bool sync = false, bool replace = true);

  // The same into another directory of the same file system: `name` in `dir_fd`.
  Status commit_into(int dir_fd, const std::string& name, bool sync = false, bool replace = true);

  // The same into a directory that may lie on another file system (a mount on the way, the
  // player's choice), where no rename reaches: the file is then copied beside the target first
  // (copy_beside) and that copy is renamed there; this temporary file goes.
  Status commit_anywhere(int dir_fd, const std::string& name, bool sync = false, bool replace = true);

  // What was written so far, copied into a fresh temporary file for `name` in `dir_fd`, with this
  // file's permission bits.
  Result<AtomicFile> copy_beside(int dir_fd, const std::string& name) const;

 private:
  AtomicFile(int dir_fd, std::filesystem::path target, std::filesystem::path temp, UniqueFd fd);
  // Flushes and closes the file, then renames it: 0 or the errno of the step that failed.
  int move_into(int dir_fd, const std::string& name, bool sync, bool replace);
  static Result<AtomicFile> create_in(int dir_fd, const std::filesystem::path& target, mode_t mode);

  int dir_fd_ = AT_FDCWD;  // the paths are relative to it
  std::filesystem::path target_;
  std::filesystem::path temp_;
  UniqueFd fd_;
  bool committed_ = false;
};

// The whole content in one go.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes, bool sync = false,
                         mode_t mode = 0666);

}  // namespace vantor
