#include "lib/json.hpp"

namespace vantor {

namespace {

template <class From, class To>
To convert(const From& value) {
  switch (value.type()) {
    case nlohmann::detail::value_t::object: {
      To out = To::object();
      for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = convert<From, To>(it.value());
      return out;
    }
    case nlohmann::detail::value_t::array: {
      To out = To::array();
      for (const auto& element : value) out.push_back(convert<From, To>(element));
      return out;
    }
    case nlohmann::detail::value_t::string:
      return value.template get<std::string>();
    case nlohmann::detail::value_t::boolean:
      return value.template get<bool>();
    case nlohmann::detail::value_t::number_integer:
      return value.template get<std::int64_t>();
    case nlohmann::detail::value_t::number_unsigned:
      return value.template get<std::uint64_t>();
    case nlohmann::detail::value_t::number_float:
      return value.template get<double>();
    case nlohmann::detail::value_t::binary:
    case nlohmann::detail::value_t::discarded:
    case nlohmann::detail::value_t::null:
      break;
  }
  return nullptr;
}

}  // namespace

Reply to_reply(const json& value) { return convert<json, Reply>(value); }

std::string dump_pretty(const json& value) { return value.dump(2, ' ', false, json::error_handler_t::strict); }

std::string dump_compact(const Reply& value) { return value.dump(-1, ' ', false, Reply::error_handler_t::replace); }

std::string dump_compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace vantor
