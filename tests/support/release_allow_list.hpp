#pragma once
// The allow list a release build makes, from the release defaults of the build settings: the real
// host names, where a test build's list names the loopback stand-ins.

#include "shell/allow_list.hpp"

namespace vantor::test {

const shell::AllowList& release_allow_list();

}  // namespace vantor::test
