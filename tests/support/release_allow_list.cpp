#include "support/release_allow_list.hpp"

#include "support/settings_allow_list.hpp"
#include "support/test_support.hpp"

namespace vantor::test {

const shell::AllowList& release_allow_list() {
  static const shell::AllowList list =
      allow_list_of_settings(json::parse(read_file(source_dir() / "config/build-settings.json")));
  return list;
}

}  // namespace vantor::test
