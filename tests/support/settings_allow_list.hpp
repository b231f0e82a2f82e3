#pragma once
// The allow list a build with the given build settings makes (the keys of
// config/build-settings.json), for checks of a build other than the one running them.

#include "lib/json.hpp"
#include "shell/allow_list.hpp"

namespace vantor::test {

shell::AllowList allow_list_of_settings(const json& settings);

}  // namespace vantor::test
