#include "app/command_line.hpp"

#include "vantor/build_settings.hpp"

#include <fmt/format.h>

namespace vantor {

namespace {

constexpr char kProgram[] = "vantor-launcher";

std::string usage() {
  return fmt::format(
      "Usage: {0} [LINK]\n"
      "Starts {1}, the launcher for Minecraft: Java Edition, or brings the one\n"
      "that is running to the front. LINK is a vantor:// play link of a server's web page;\n"
      "a launcher that is running is handed it.\n"
      "\n"
      "Options:\n"
      "  -h, --help     show this help and exit\n"
      "      --version  show the version and exit\n",
      kProgram, settings::kProductName);
}

}  // namespace

std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    // "-" alone is no option; it starts the launcher like any other text that is no link.
    if (arg.size() < 2 || arg[0] != '-') continue;
    if (arg == "--help" || arg == "-h") return CommandLineAnswer{0, usage(), ""};
    if (arg == "--version") return CommandLineAnswer{0, fmt::format("{} {}\n", kProgram, settings::kVersion), ""};
    return CommandLineAnswer{2, "", fmt::format("{}: unknown option '{}' (see {} --help)\n", kProgram, arg, kProgram)};
  }
  return std::nullopt;
}

}  // namespace vantor
