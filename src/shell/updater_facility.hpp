#pragma once
// Signed updates ("plugin:updater|check", download, install, download_and_install): the update
// manifest under the maker's service, minisign verification with the built-in public key, and
// replacement of the AppImage.

#include "shell/facility.hpp"

#include <memory>

namespace vantor::shell {

std::unique_ptr<Facility> make_updater_facility();

}  // namespace vantor::shell
