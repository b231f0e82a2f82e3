#pragma once
// Start-up failures that end the process at once: the message on standard error, no unwinding.

#include <string_view>

namespace vantor::shell {

[[noreturn]] void fatal(std::string_view message);

}  // namespace vantor::shell
