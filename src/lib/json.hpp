#pragma once
// JSON types of the native layer. `json` keeps object members in ascending byte order of their
// keys, which is the order the stored files and generic answers need; `Reply` keeps insertion
// order, for result and event records that are written key by key in a fixed order.

#include <nlohmann/json.hpp>

#include <string>

namespace vantor {

using json = nlohmann::json;
using Reply = nlohmann::ordered_json;

// A generic value as an answer: members stay in key order.
Reply to_reply(const json& value);

// Two-space indent, one member or element per line, no final newline; non-UTF-8 text is an error.
std::string dump_pretty(const json& value);

// One line, no blanks; the form of answers and events on the wire.
std::string dump_compact(const Reply& value);
std::string dump_compact(const json& value);

}  // namespace vantor
