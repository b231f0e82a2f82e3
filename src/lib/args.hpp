#pragma once
// Reading command arguments from the page's JSON object. Every command reads through here, so the
// texts of missing and ill-typed arguments are the same everywhere:
//   "invalid args `{key}` for command `{command}`: {cause}"
// with the cause "command {command} missing required key {key}" or a description of the
// mismatch. Types are strict: no string for a number, no negative or fractional value for an
// unsigned one, null is not a string.
//
// Object arguments (the ...Dto records) specialise ArgReader<T> and use the field helpers, whose
// failures are causes (for example "missing field `path`").

#include "lib/json.hpp"
#include "lib/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

// "invalid type: {found}, expected {expected}".
CommandError type_mismatch(const json& value, std::string_view expected);

template <class T>
struct ArgReader;  // static Result<T> read(const json& value): failures are causes

template <>
struct ArgReader<std::string> {
  static Result<std::string> read(const json& value);
};
template <>
struct ArgReader<bool> {
  static Result<bool> read(const json& value);
};
template <>
struct ArgReader<std::uint32_t> {
  static Result<std::uint32_t> read(const json& value);
};
template <>
struct ArgReader<std::uint64_t> {
  static Result<std::uint64_t> read(const json& value);
};
template <>
struct ArgReader<std::int64_t> {
  static Result<std::int64_t> read(const json& value);
};
template <>
struct ArgReader<json> {
  static Result<json> read(const json& value) { return value; }
};
template <class T>
struct ArgReader<std::vector<T>> {
  static Result<std::vector<T>> read(const json& value) {
    if (!value.is_array()) return type_mismatch(value, "a sequence");
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& element : value) out.push_back(VTRY(ArgReader<T>::read(element)));
    return out;
  }
};
template <class T>
struct ArgReader<std::optional<T>> {
  static Result<std::optional<T>> read(const json& value) {
    if (value.is_null()) return std::optional<T>{};
    return std::optional<T>{VTRY(ArgReader<T>::read(value))};
  }
};

CommandError argument_error(std::string_view command, std::string_view key, std::string_view cause);

// The top-level argument `key` of `command` as it stands in the payload (never null); every
// top-level argument is required.
Result<const json*> arg_value(const json& payload, std::string_view command, std::string_view key);

// The top-level argument `key` of `command`, read as a T.
template <class T>
Result<T> arg(const json& payload, std::string_view command, std::string_view key) {
  const json* value = VTRY(arg_value(payload, command, key));
  auto read = ArgReader<T>::read(*value);
  if (!read.ok()) return argument_error(command, key, read.error().text);
  return std::move(read).value();
}

// Field helpers for ArgReader specialisations of object records.
Status expect_object(const json& value, std::string_view record);

// A required member; "missing field `{name}`" when absent.
template <class T>
Result<T> field(const json& object, std::string_view name) {
  auto it = object.find(name);
  if (it == object.end()) return error("missing field `{}`", name);
  return ArgReader<T>::read(*it);
}

// An optional member: absent and null both give nothing.
template <class T>
Result<std::optional<T>> optional_field(const json& object, std::string_view name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::optional<T>{};
  return std::optional<T>{VTRY(ArgReader<T>::read(*it))};
}

}  // namespace vantor
