#include "launch/launch_spec.hpp"

namespace vantor {

namespace {

// A list that may be left out (then empty) but is never null.
Result<std::vector<std::string>> optional_list(const json& object, std::string_view name) {
  if (object.find(name) == object.end()) return std::vector<std::string>{};
  return field<std::vector<std::string>>(object, name);
}

}  // namespace

Result<launch::LaunchSpecDto> ArgReader<launch::LaunchSpecDto>::read(const json& value) {
  VCHECK(expect_object(value, "LaunchSpecDto"));
  launch::LaunchSpecDto spec;
  spec.java_path = VTRY(field<std::string>(value, "javaPath"));
  spec.main_class = VTRY(field<std::string>(value, "mainClass"));
  spec.jvm_args = VTRY(optional_list(value, "jvmArgs"));
  spec.game_args = VTRY(optional_list(value, "gameArgs"));
  spec.game_dir = VTRY(field<std::string>(value, "gameDir"));
  return spec;
}

}  // namespace vantor
