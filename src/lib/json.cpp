#include "lib/json.hpp"

#include "lib/text.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace vantor {

namespace {

// What the writers throw for a value they would have to recurse too deeply into; callers catch it
// with every other json::exception.
class TooDeepToWrite : public nlohmann::json::exception {
 public:
  TooDeepToWrite()
      : exception(599, "[json.exception.other_error.599] value nested deeper than 1024 levels cannot be written") {}
};
static_assert(kMaxWrittenDepth == 1024, "the message above names the limit");

// Walks the containers with a stack of its own, so that checking never recurses itself.
template <class Json>
bool deeper_than(const Json& value, std::size_t limit) {
  struct Frame {
    const Json* container;
    typename Json::const_iterator next;
  };
  if (!value.is_structured()) return false;
  std::vector<Frame> stack;
  stack.push_back({&value, value.cbegin()});
  while (!stack.empty()) {
    if (stack.size() > limit) return true;
    Frame& top = stack.back();
    if (top.next == top.container->cend()) {
      stack.pop_back();
      continue;
    }
    const Json& child = *top.next;
    ++top.next;
    if (child.is_structured()) stack.push_back({&child, child.cbegin()});
  }
  return false;
}

template <class Json>
void check_writable(const Json& value) {
  if (deeper_than(value, kMaxWrittenDepth)) throw TooDeepToWrite();
}

// Builds the document from the reader's events, refusing too deep a nesting and, when asked, a key
// given twice in one object.
class DomBuilder {
 public:
  DomBuilder(json& root, DuplicateKeys duplicates) : root_(root), duplicates_(duplicates) {}

  bool null() { return put(json(nullptr)); }
  bool boolean(bool value) { return put(json(value)); }
  bool number_integer(json::number_integer_t value) { return put(json(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return put(json(value)); }
  bool number_float(json::number_float_t value, const json::string_t&) { return put(json(value)); }
  bool string(json::string_t& value) { return put(json(std::move(value))); }
  bool binary(json::binary_t& value) { return put(json::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& name) {
    Frame& top = frames_.back();
    auto& members = top.container->get_ref<json::object_t&>();
    auto [it, inserted] = members.emplace(std::move(name), nullptr);
    top.key = &it->first;
    if (!inserted) {
      if (duplicates_ == DuplicateKeys::refused) return fail(fmt::format("duplicate field `{}`", it->first));
      it->second = nullptr;  // the later value replaces the earlier one
    }
    member_ = &it->second;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    if (failure_.text.empty()) fail(ex.what());
    return false;
  }

  JsonReadFailure take_failure() { return std::move(failure_); }

 private:
  struct Frame {
    json* container;
    const std::string* key = nullptr;  // the member being read, for objects
  };

  json* slot() {
    if (frames_.empty()) return &root_;
    json& container = *frames_.back().container;
    if (container.is_array()) {
      container.push_back(nullptr);
      return &container.back();
    }
    return member_;
  }

  bool put(json value) {
    *slot() = std::move(value);
    return true;
  }

  bool open(json container) {
    if (frames_.size() >= kMaxJsonDepth) return fail(fmt::format("nesting deeper than {} levels", kMaxJsonDepth));
    json* place = slot();
    *place = std::move(container);
    frames_.push_back({place});
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  bool fail(std::string text) {
    failure_.text = std::move(text);
    for (const auto& frame : frames_) {
      if (frame.container->is_array()) {
        failure_.at.push_back(std::to_string(frame.container->empty() ? 0 : frame.container->size() - 1));
      } else if (frame.key != nullptr) {
        failure_.at.push_back(*frame.key);
      }
    }
    return false;
  }

  json& root_;
  DuplicateKeys duplicates_;
  std::vector<Frame> frames_;
  json* member_ = nullptr;
  JsonReadFailure failure_;
};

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

// What a byte needs in a JSON string: 0 nothing, 1 a \u00xx escape, otherwise the letter of its
// two-character escape.
constexpr std::array<char, 128> kAsciiEscapes = [] {
  std::array<char, 128> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 1;
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

}  // namespace

Result<json, JsonReadFailure> read_json(std::string_view text, DuplicateKeys duplicates, json* partial) {
  json root;
  DomBuilder builder(root, duplicates);
  bool complete = json::sax_parse(text.begin(), text.end(), &builder);
  if (!complete) {
    if (partial != nullptr) *partial = std::move(root);
    auto failure = builder.take_failure();
    if (failure.text.empty()) failure.text = "invalid JSON";
    return failure;
  }
  return root;
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  out.push_back('"');
  std::size_t i = 0;
  while (i < n) {
    // The run of bytes that go as they are, copied at once.
    std::size_t run = i;
    while (run < n && s[run] < 0x80 && kAsciiEscapes[s[run]] == 0) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i >= n) break;
    unsigned char c = s[i];
    if (c < 0x80) {
      char escape = kAsciiEscapes[c];
      if (escape == 1) {
        const char code[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(code, sizeof code);
      } else {
        const char pair[] = {'\\', escape};
        out.append(pair, sizeof pair);
      }
      ++i;
      continue;
    }
    // A broken sequence is one replacement, and the byte that broke it starts the next one.
    i += append_utf8_sequence(out, text.substr(i));
  }
  out.push_back('"');
}


namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the \u escape at `at`, or -1 when there is none.
long escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int digit = hex_digit(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

}  // namespace

std::string with_lone_surrogates_replaced(std::string_view raw) {
  std::string valid = to_valid_utf8(raw);
  std::string_view text = valid;
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t escape = text.find('\\', i);
    if (escape == std::string_view::npos) escape = text.size();
    out.append(text, i, escape - i);
    i = escape;
    if (i >= text.size()) break;
    long unit = escaped_unit(text, i);
    if (unit < 0) {
      // Any other escape is taken whole, so an escaped backslash never starts a \u of its own.
      out.append(text, i, std::min<std::size_t>(2, text.size() - i));
      i += 2;
      continue;
    }
    bool high = unit >= 0xD800 && unit <= 0xDBFF;
    bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high) {
      long next = escaped_unit(text, i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(text, i, 12);
        i += 12;
        continue;
      }
    }
    if (high || low) {
      out += "\\ufffd";
    } else {
      out.append(text, i, 6);
    }
    i += 6;
  }
  return out;
}

Result<json> parse_json(std::string_view text, DuplicateKeys duplicates) {
  auto read = read_json(text, duplicates);
  if (!read.ok()) return error_text(std::move(read).error().text);
  return std::move(read).value();
}

Reply to_reply(const json& value) {
  check_writable(value);
  return convert<json, Reply>(value);
}

std::string dump_pretty(const json& value) {
  check_writable(value);
  return value.dump(2, ' ', false, json::error_handler_t::strict);
}

namespace {

// Appends to a text until it would pass its limit, then stops the serializer by throwing.
class BoundedOutput : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  struct Full {};
  BoundedOutput(std::string& out, std::size_t limit) : out_(out), limit_(limit) {}
  void write_character(char c) override { write_characters(&c, 1); }
  void write_characters(const char* s, std::size_t length) override {
    if (length > limit_ - out_.size()) throw Full{};
    out_.append(s, length);
  }

 private:
  std::string& out_;
  std::size_t limit_;
};

}  // namespace

std::optional<std::string> dump_pretty_within(const json& value, std::size_t max_bytes) {
  check_writable(value);
  std::string out;
  nlohmann::detail::serializer<json> writer(std::make_shared<BoundedOutput>(out, max_bytes), ' ',
                                            json::error_handler_t::strict);
  try {
    writer.dump(value, true, false, 2);
  } catch (const BoundedOutput::Full&) {
    return std::nullopt;
  }
  return out;
}

std::string dump_compact(const Reply& value) {
  check_writable(value);
  return value.dump(-1, ' ', false, Reply::error_handler_t::replace);
}

std::vector<std::string> dump_compact_pieces(const Reply& array, std::size_t piece_bytes) {
  if (!array.is_array()) return {dump_compact(array)};
  check_writable(array);
  std::vector<std::string> pieces;
  std::string piece = "[";
  nlohmann::detail::serializer<Reply> writer(nlohmann::detail::output_adapter<char>(piece), ' ',
                                             Reply::error_handler_t::replace);
  for (const auto& element : array) {
    if (piece.size() > 1) piece.push_back(',');
    writer.dump(element, false, false, 0);
    if (piece.size() + 1 >= piece_bytes) {
      piece.push_back(']');
      pieces.push_back(std::move(piece));
      piece.assign("[");  // the writer keeps writing into the same string
    }
  }
  if (piece.size() > 1 || pieces.empty()) {
    piece.push_back(']');
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

std::string dump_compact(const json& value) {
  check_writable(value);
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace vantor
