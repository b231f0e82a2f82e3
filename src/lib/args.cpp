#include "lib/args.hpp"

#include <limits>

namespace vantor {

namespace {

// A description of a JSON value for mismatch texts: `string "abc"`, `integer -1`, `null`, ...
std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", value.dump());
    case json::value_t::string:
      return fmt::format("string {}", value.dump(-1, ' ', false, json::error_handler_t::replace));
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
    case json::value_t::discarded:
      break;
  }
  return "value";
}

}  // namespace

CommandError type_mismatch(const json& value, std::string_view expected) {
  return error("invalid type: {}, expected {}", describe_json_value(value), expected);
}

Result<std::string> ArgReader<std::string>::read(const json& value) {
  if (!value.is_string()) return type_mismatch(value, "a string");
  return value.get<std::string>();
}

Result<bool> ArgReader<bool>::read(const json& value) {
  if (!value.is_boolean()) return type_mismatch(value, "a boolean");
  return value.get<bool>();
}

namespace {

template <class U>
Result<U> read_unsigned(const json& value, std::string_view name) {
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > std::numeric_limits<U>::max()) {
      return error("invalid value: integer `{}`, expected {}", number, name);
    }
    return static_cast<U>(number);
  }
  if (value.is_number_integer()) {
    // Values built in code (not parsed) hold non-negative numbers as signed integers too.
    auto number = value.get<std::int64_t>();
    if (number >= 0 && static_cast<std::uint64_t>(number) <= std::numeric_limits<U>::max()) {
      return static_cast<U>(number);
    }
    return error("invalid value: integer `{}`, expected {}", number, name);
  }
  return type_mismatch(value, name);
}

}  // namespace

Result<std::uint32_t> ArgReader<std::uint32_t>::read(const json& value) {
  return read_unsigned<std::uint32_t>(value, "u32");
}

Result<std::uint64_t> ArgReader<std::uint64_t>::read(const json& value) {
  return read_unsigned<std::uint64_t>(value, "u64");
}

Result<std::int64_t> ArgReader<std::int64_t>::read(const json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return error("invalid value: integer `{}`, expected i64", number);
    }
    return static_cast<std::int64_t>(number);
  }
  return type_mismatch(value, "i64");
}

CommandError argument_error(std::string_view command, std::string_view key, std::string_view cause) {
  return error("invalid args `{}` for command `{}`: {}", key, command, cause);
}

Result<const json*> arg_value(const json& payload, std::string_view command, std::string_view key) {
  if (payload.is_object()) {
    auto it = payload.find(key);
    if (it != payload.end()) return &*it;
  }
  return argument_error(command, key, fmt::format("command {} missing required key {}", command, key));
}

Status expect_object(const json& value, std::string_view record) {
  if (!value.is_object()) return type_mismatch(value, fmt::format("struct {}", record));
  return {};
}

}  // namespace vantor
