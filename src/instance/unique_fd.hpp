#pragma once
// The self-closing descriptor under its instance name, and a directory stream that closes itself.

#include "lib/unique_fd.hpp"

#include <dirent.h>

#include <memory>

namespace vantor::instance {

using vantor::UniqueFd;

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

}  // namespace vantor::instance
