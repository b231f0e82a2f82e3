// The servers.dat the launcher seeds into a new instance, from a server name and address the page
// sends. The game reads it with Java's DataInput: every string through readUTF.
//
// Property: the document is exactly the NBT the game expects (a root compound holding the list
// "servers" of one compound {name, ip}), each string reads back through readUTF's rules without
// an error, and what it reads is the text sent: the text itself when it is valid UTF-8 (else its
// repaired form, which is valid UTF-8), cut only where the next whole character would pass 65535
// bytes, never inside a surrogate pair.

#include "fuzz_support.hpp"
#include "instance/servers_dat.hpp"
#include "lib/text.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using vantor::fuzz::expect;

// java.io.DataInput as the game's NBT reader uses it.
class DataInput {
 public:
  explicit DataInput(std::string_view bytes) : bytes_(bytes) {}

  std::uint8_t read_byte() {
    expect(at_ < bytes_.size(), "the document does not end early");
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }
  std::uint32_t read_int() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | read_byte();
    return value;
  }
  // readUTF: an unsigned 16-bit byte count, then groups of one byte 0xxxxxxx, two bytes 110xxxxx
  // 10xxxxxx or three bytes 1110xxxx 10xxxxxx 10xxxxxx; any other group, or one cut by the
  // count, is a UTFDataFormatException.
  std::u16string read_utf() {
    std::size_t count = static_cast<std::size_t>(read_byte()) << 8;
    count |= read_byte();
    expect(at_ + count <= bytes_.size(), "a string's byte count stays within the document");
    std::string_view utf = bytes_.substr(at_, count);
    at_ += count;
    std::u16string chars;
    for (std::size_t i = 0; i < utf.size();) {
      auto c = static_cast<std::uint8_t>(utf[i]);
      auto continuation = [&](std::size_t k) {
        expect(i + k < utf.size(), "readUTF finds no partial character at the end");
        auto b = static_cast<std::uint8_t>(utf[i + k]);
        expect((b & 0xC0) == 0x80, "readUTF finds every continuation byte");
        return static_cast<char16_t>(b & 0x3F);
      };
      if (c < 0x80) {
        chars.push_back(c);
        i += 1;
      } else if ((c & 0xE0) == 0xC0) {
        chars.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | continuation(1)));
        i += 2;
      } else if ((c & 0xF0) == 0xE0) {
        chars.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | (continuation(1) << 6) | continuation(2)));
        i += 3;
      } else {
        vantor::fuzz::property_failed("readUTF finds no byte it rejects", fmt::format("byte {:#04x}", c));
      }
    }
    return chars;
  }
  bool at_end() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// What a Java string holds, written out as UTF-8 again; none when a surrogate is left unpaired.
std::optional<std::string> utf8_of(const std::u16string& chars) {
  std::string out;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    std::uint32_t c = chars[i];
    if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == chars.size() || chars[i + 1] < 0xDC00 || chars[i + 1] > 0xDFFF) return std::nullopt;
      c = 0x10000 + ((c - 0xD800) << 10) + (chars[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The bytes of one character in modified UTF-8: a character past U+FFFF is two surrogates.
std::size_t modified_length(std::uint32_t c) {
  if (c >= 0x10000) return 6;
  if (c >= 0x800) return 3;
  return c >= 0x80 || c == 0 ? 2 : 1;
}

void expect_read_back(DataInput& in, std::string_view sent, const char* which) {
  std::string text = vantor::fuzz::is_utf8(sent)
                         ? std::string(sent)
                         : vantor::to_valid_utf8(sent);
  expect(vantor::fuzz::is_utf8(text), "the repaired text is valid UTF-8");
  auto chars = in.read_utf();
  auto read = utf8_of(chars);
  expect(read.has_value(), "no surrogate is left unpaired", which);
  expect(text.starts_with(*read), "the string reads back as the text sent, or the start of it", which);
  if (read->size() == text.size()) return;
  std::size_t written = 0;
  for (char16_t c : chars) written += modified_length(c);
  // The next character's bytes in modified UTF-8, from its lead byte in UTF-8.
  auto lead = static_cast<unsigned char>(text[read->size()]);
  std::size_t next = lead == 0 ? 2 : lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 6;
  expect(written + next > 65535, "a string is cut only where the next character would not fit",
         fmt::format("{}: {} bytes written, cut before a character of {} bytes", which, written, next));
}

void expect_tag(DataInput& in, std::uint8_t type, std::u16string_view name) {
  expect(in.read_byte() == type, "each tag has the type the game reads");
  expect(in.read_utf() == name, "each tag has the name the game reads");
}

}  // namespace

// The first byte chooses where the input splits into name and address; the second, from 0xF0 on,
// repeats both until they are about 65535 bytes long, to reach the cut (rarely: a long document
// costs as much as a thousand short ones).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantor::fuzz::Input input(data, size);
  std::uint8_t split = input.byte();
  std::uint8_t length = input.byte();
  std::string_view rest = input.rest();
  std::size_t at = rest.size() * split / 256;
  std::string name(rest.substr(0, at));
  std::string address(rest.substr(at));
  if (length >= 0xF0) {
    std::size_t wanted = 65535 - 3 * std::size_t{15} + 3 * std::size_t{length & 0x0Fu};
    for (std::string* text : {&name, &address}) {
      if (text->empty()) continue;
      std::string unit = *text;
      while (text->size() < wanted) text->append(unit);
    }
  }

  std::string document = vantor::instance::servers_dat_document(name, address);
  DataInput in(document);
  expect_tag(in, 10, u"");
  expect_tag(in, 9, u"servers");
  expect(in.read_byte() == 10, "the list holds compounds");
  expect(in.read_int() == 1, "the list holds one server");
  expect_tag(in, 8, u"name");
  expect_read_back(in, name, "name");
  expect_tag(in, 8, u"ip");
  expect_read_back(in, address, "ip");
  expect(in.read_byte() == 0, "the server's compound ends");
  expect(in.read_byte() == 0, "the root compound ends");
  expect(in.at_end(), "nothing follows the root compound");
  return 0;
}
