#include "instance/natives.hpp"

#include "lib/zip_extract.hpp"

namespace vantor::instance {

Status extract_natives(int jar_fd, const ContainedDir& instance, int temp_dir_fd) {
  return extract_zip(jar_fd, instance, {"natives"},
                     ZipRules{.skip_directories = true,
                              .skip_meta_inf = true,
                              .open_label = "read jar",
                              .entry_label = "jar entry",
                              .temp_dir_fd = temp_dir_fd,
                              .limits = kNativesLimits});
}

}  // namespace vantor::instance
