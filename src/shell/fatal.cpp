#include "shell/fatal.hpp"

#include <unistd.h>

#include <string>

namespace vantor::shell {

void fatal(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  // One write, so the line is not interleaved with anything else on the way out.
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  _exit(1);
}

}  // namespace vantor::shell
