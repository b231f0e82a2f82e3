#pragma once
// The generated application configuration: product, window, content security policy, permission
// sets, plugin sections and the embedded page, as one value for the window shell.

#include "shell/context.hpp"

namespace vantor {

// Pure construction from build-time constants; called once by run().
shell::Context generate_context();

// The page the window loads: the embedded files, or in a development build the development
// server when one is configured. A release build never loads a development address.
shell::PageSource page_source(std::string_view build_kind, std::string_view dev_url);

}  // namespace vantor
