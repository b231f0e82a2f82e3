#pragma once
// The options the program answers by itself, read before anything starts (no display, no session
// bus, no running launcher is needed or reached). Every other argument list starts the launcher.

#include <optional>
#include <string>
#include <vector>

namespace vantor {

struct CommandLineAnswer {
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// `args`: the arguments after the program path. Nothing when the launcher should start: no
// argument begins with "-" (a vantor:// link never does).
std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string>& args);

}  // namespace vantor
