#pragma once
// minisign signatures (Ed25519 through libsodium): the public key file, the signature file and
// verification, for both algorithms: "Ed" signs the file itself, "ED" its BLAKE2b-512 digest. The
// trusted comment is covered by its own (global) signature, which is checked too.

#include "lib/result.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::shell::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public key file ("untrusted comment: …" and the key line), or the base64 of that
// text, as the build setting holds it.
Result<PublicKey> parse_public_key(std::string_view file_text);
Result<PublicKey> parse_public_key_base64(std::string_view base64_text);

// The text of a signature file, or the base64 of that text, as update manifests carry it.
Result<Signature> parse_signature(std::string_view file_text);
Result<Signature> parse_signature_base64(std::string_view base64_text);

// Verifies `message` (the whole file) against the signature and the key.
Status verify(const PublicKey& key, const Signature& signature, std::string_view message);

// Checks that the key made the signature and signed its trusted comment; the file is not needed,
// so a signature can be judged before its file is downloaded.
Status verify_trusted_comment(const PublicKey& key, const Signature& signature);

// The values of the trusted comment's tab-separated fields named `name` ("version:1.2.3" has the
// name "version"), in order.
std::vector<std::string_view> trusted_fields(const Signature& signature, std::string_view name);

}  // namespace vantor::shell::minisign
