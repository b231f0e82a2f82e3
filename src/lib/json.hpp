#pragma once
// JSON types of the native layer. `json` keeps object members in ascending byte order of their
// keys, which is the order the stored files and generic answers need; `Reply` keeps insertion
// order, for result and event records that are written key by key in a fixed order.
//
// Every JSON text the launcher receives or loads (the page's calls, its data files, the answers of
// services, files in an instance) is read through `read_json`, which refuses nesting deeper than
// kMaxJsonDepth: converting and printing a value recurse once per level, and no real document comes
// anywhere near the limit. The writers refuse values nested deeper than kMaxWrittenDepth (a value
// read may gain a few levels of wrapping before it is written) with a json::exception, like any
// other value they cannot write.

#include "lib/result.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

using json = nlohmann::json;
using Reply = nlohmann::ordered_json;

inline constexpr std::size_t kMaxJsonDepth = 512;
inline constexpr std::size_t kMaxWrittenDepth = 2 * kMaxJsonDepth;

enum class DuplicateKeys {
  last_wins,  // of a key given twice in one object, the later value counts
  refused,    // "duplicate field `{}`"
};

struct JsonReadFailure {
  std::string text;  // the reader's message
  // Where reading stopped: the key of each enclosing object member (or the index of each enclosing
  // array element), outermost first; for a key given twice, the key itself last.
  std::vector<std::string> at;
};

// One JSON document; bytes that are not UTF-8 and anything after the value are errors. When
// `partial` is given, a failed read leaves there what was read up to the failure (complete members
// of the outer objects included), so a caller can still tell what the document was about.
Result<json, JsonReadFailure> read_json(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::last_wins,
                                        json* partial = nullptr);

// JSON text as a JavaScript string may leave it: the \u escapes of UTF-16 surrogates that are not
// part of a pair (what cutting a string in the middle of an emoji leaves) become \ufffd, which a
// JSON reader accepts, and bytes that are not UTF-8 become U+FFFD.
std::string with_lone_surrogates_replaced(std::string_view text);

// read_json with the failure's text as the error.
Result<json> parse_json(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::last_wins);

// A generic value as an answer: members stay in key order.
Reply to_reply(const json& value);

// Two-space indent, one member or element per line, no final newline; non-UTF-8 text is an error.
std::string dump_pretty(const json& value);

// dump_pretty, or nothing once the text would be longer than `max_bytes`: writing stops there, so a
// small value whose printed form is huge (indentation grows with depth) is never printed whole.
std::optional<std::string> dump_pretty_within(const json& value, std::size_t max_bytes);

// One line, no blanks; the form of answers and events on the wire.
std::string dump_compact(const Reply& value);
std::string dump_compact(const json& value);

// An array written as dump_compact writes it, in pieces of about `piece_bytes` each: every piece is
// itself a compact JSON array of a run of the elements, in order, so that reading the pieces one by
// one and joining their elements gives the whole array again. A piece ends once it holds
// `piece_bytes` or more, so only a piece whose last element is long is longer. An empty array is one
// piece, "[]". Throws a json::exception, as dump_compact does, for a value it cannot write.
std::vector<std::string> dump_compact_pieces(const Reply& array, std::size_t piece_bytes);

// Appends `text` as a JSON string (quotes included), byte for byte as dump_compact writes a string
// value: the named escapes, other control characters as \u00xx, everything else as it is, and each
// invalid UTF-8 sequence as U+FFFD. One pass, for writers that build JSON text without a value.
void append_json_string(std::string& out, std::string_view text);

}  // namespace vantor
