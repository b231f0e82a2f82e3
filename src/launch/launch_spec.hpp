#pragma once
// LaunchSpecDto: what launch_spawn starts, as the page describes it.

#include "lib/args.hpp"

#include <string>
#include <vector>

namespace vantor::launch {

struct LaunchSpecDto {
  std::string java_path;
  std::string main_class;
  std::vector<std::string> jvm_args;
  std::vector<std::string> game_args;
  std::string game_dir;
};

}  // namespace vantor::launch

namespace vantor {

template <>
struct ArgReader<launch::LaunchSpecDto> {
  static Result<launch::LaunchSpecDto> read(const json& value);
};

}  // namespace vantor
