#include "shell/minisign.hpp"

#include "shell/http_base64.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace vantor::shell::minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto newline = text.find('\n', start);
    std::string_view line = text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = newline == std::string_view::npos ? text.size() : newline + 1;
  }
  return lines;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  (void)ready;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) return error_text("invalid public key: not a minisign public key file");
  auto decoded = base64_decode(lines[1]);
  if (!decoded || decoded->size() != 2 + 8 + 32) return error_text("invalid public key: bad key line");
  if (decoded->compare(0, 2, "Ed") != 0) return error_text("invalid public key: unknown algorithm");
  PublicKey key;
  copy_into(key.key_id, std::string_view(*decoded).substr(2, 8));
  copy_into(key.key, std::string_view(*decoded).substr(10, 32));
  return key;
}

Result<PublicKey> parse_public_key_base64(std::string_view base64_text) {
  auto text = base64_decode(base64_text);
  if (!text) return error_text("invalid public key: not base64");
  return parse_public_key(*text);
}

Result<Signature> parse_signature(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return error_text("invalid signature: not a minisign signature file");
  }
  auto decoded = base64_decode(lines[1]);
  if (!decoded || decoded->size() != 2 + 8 + 64) return error_text("invalid signature: bad signature line");
  Signature signature;
  if (decoded->compare(0, 2, "ED") == 0) {
    signature.prehashed = true;
  } else if (decoded->compare(0, 2, "Ed") != 0) {
    return error_text("invalid signature: unknown algorithm");
  }
  copy_into(signature.key_id, std::string_view(*decoded).substr(2, 8));
  copy_into(signature.signature, std::string_view(*decoded).substr(10, 64));
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return error_text("invalid signature: bad trusted comment signature");
  copy_into(signature.global_signature, *global);
  return signature;
}

Result<Signature> parse_signature_base64(std::string_view base64_text) {
  auto text = base64_decode(base64_text);
  if (!text) return error_text("invalid signature: not base64");
  return parse_signature(*text);
}

Status verify_trusted_comment(const PublicKey& key, const Signature& signature) {
  ensure_sodium();
  if (signature.key_id != key.key_id) return error_text("the signature was made with another key");
  // The trusted comment is signed together with the signature it follows.
  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) != 0) {
    return error_text("the trusted comment signature does not match");
  }
  return {};
}

std::vector<std::string_view> trusted_fields(const Signature& signature, std::string_view name) {
  std::vector<std::string_view> values;
  std::string_view rest = signature.trusted_comment;
  while (true) {
    auto tab = rest.find('\t');
    std::string_view field = rest.substr(0, tab);
    if (field.size() > name.size() && field.starts_with(name) && field[name.size()] == ':') {
      values.push_back(field.substr(name.size() + 1));
    }
    if (tab == std::string_view::npos) break;
    rest.remove_prefix(tab + 1);
  }
  return values;
}

Status verify(const PublicKey& key, const Signature& signature, std::string_view message) {
  ensure_sodium();
  if (signature.key_id != key.key_id) return error_text("the signature was made with another key");

  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  const auto* signed_bytes = reinterpret_cast<const unsigned char*>(message.data());
  std::size_t signed_length = message.size();
  if (signature.prehashed) {
    static_assert(crypto_generichash_BYTES_MAX == 64);
    crypto_generichash(digest.data(), digest.size(), signed_bytes, signed_length, nullptr, 0);
    signed_bytes = digest.data();
    signed_length = digest.size();
  }
  if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes, signed_length, key.key.data()) != 0) {
    return error_text("the signature does not match the file");
  }

  return verify_trusted_comment(key, signature);
}

}  // namespace vantor::shell::minisign
