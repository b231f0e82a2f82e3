// minisign signatures of updates and the check that binds a signature to the release it offers.
//
// Properties:
// - any text read as a signature or public key file: a signature is only ever accepted for the
//   trusted comment the key itself signed (its global signature is the key's own over the
//   signature and the comment);
// - a signature this target makes with a known key, for a trusted comment and a version from the
//   input: check_release_signature accepts it exactly when it is prehashed, made with the
//   launcher's key and its comment holds exactly one tab-separated `version:` field, naming the
//   offered version; verify accepts the signed file and refuses it changed by one byte.

#include "fuzz_support.hpp"
#include "shell/http_base64.hpp"
#include "shell/minisign.hpp"
#include "shell/updater_install.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <array>
#include <string>

namespace {

namespace minisign = vantor::shell::minisign;
using vantor::fuzz::expect;

struct KeyPair {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  std::array<std::uint8_t, 8> id{};
};

KeyPair key_pair(unsigned char seed_byte) {
  if (sodium_init() < 0) vantor::fuzz::property_failed("libsodium starts");
  KeyPair pair;
  std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
  seed.fill(seed_byte);
  crypto_sign_seed_keypair(pair.public_key.data(), pair.secret_key.data(), seed.data());
  for (std::size_t i = 0; i < pair.id.size(); ++i) pair.id[i] = static_cast<std::uint8_t>(seed_byte + i);
  return pair;
}

const KeyPair& launcher_key() {
  static const KeyPair pair = key_pair(7);
  return pair;
}
const KeyPair& other_key() {
  static const KeyPair pair = key_pair(9);
  return pair;
}

minisign::PublicKey public_key_of(const KeyPair& pair) {
  minisign::PublicKey key;
  key.key_id = pair.id;
  std::copy(pair.public_key.begin(), pair.public_key.end(), key.key.begin());
  return key;
}

std::string detached(const KeyPair& pair, std::string_view message) {
  std::string out(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(out.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(), pair.secret_key.data());
  return out;
}

// A signature file as `minisign -S` writes it.
std::string signature_file(const KeyPair& pair, bool prehashed, std::string_view comment, std::string_view file) {
  std::string signed_bytes(file);
  if (prehashed) {
    std::string digest(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                       reinterpret_cast<const unsigned char*>(file.data()), file.size(), nullptr, 0);
    signed_bytes = digest;
  }
  std::string signature = detached(pair, signed_bytes);
  std::string line = std::string(prehashed ? "ED" : "Ed") + std::string(pair.id.begin(), pair.id.end()) + signature;
  std::string global = detached(pair, signature + std::string(comment));
  return fmt::format("untrusted comment: signature from minisign secret key\n{}\ntrusted comment: {}\n{}\n",
                     vantor::shell::base64_encode(line), comment, vantor::shell::base64_encode(global));
}

// Whether the comment binds the signature to `version`: one field "version:{version}" and no
// other "version:" field.
bool names_only(std::string_view comment, std::string_view version) {
  int named = 0;
  bool matches = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= comment.size(); ++i) {
    if (i < comment.size() && comment[i] != '\t') continue;
    std::string_view field = comment.substr(start, i - start);
    if (field.substr(0, 8) == "version:") {
      ++named;
      matches = field.substr(8) == version;
    }
    start = i + 1;
  }
  return named == 1 && matches;
}

void any_text(std::string_view text, bool base64) {
  auto parsed = base64 ? minisign::parse_signature_base64(text) : minisign::parse_signature(text);
  auto key = base64 ? minisign::parse_public_key_base64(text) : minisign::parse_public_key(text);
  if (key.ok()) {
    std::string line = "Ed" + std::string(key->key_id.begin(), key->key_id.end()) + std::string(key->key.begin(), key->key.end());
    auto again = minisign::parse_public_key("untrusted comment: k\n" + vantor::shell::base64_encode(line));
    expect(again.ok() && again->key == key->key && again->key_id == key->key_id, "a public key read back is the key written");
  }
  if (!parsed.ok()) return;
  const KeyPair& pair = launcher_key();
  if (!minisign::verify_trusted_comment(public_key_of(pair), *parsed).ok()) return;
  std::string signature(parsed->signature.begin(), parsed->signature.end());
  std::string own = detached(pair, signature + parsed->trusted_comment);
  expect(std::equal(own.begin(), own.end(), parsed->global_signature.begin()),
         "only the key's own signature of the trusted comment is accepted");
}

void made_signature(vantor::fuzz::Input& input, std::uint8_t mode) {
  bool prehashed = (mode & 2) != 0;
  const KeyPair& signer = (mode & 4) != 0 ? other_key() : launcher_key();
  std::string comment(input.until('\n'));
  std::erase(comment, '\r');
  std::string version(input.until('\n'));
  std::string_view file = input.rest();

  std::string text = signature_file(signer, prehashed, comment, file);
  auto parsed = (mode & 8) != 0 ? minisign::parse_signature_base64(vantor::shell::base64_encode(text))
                                : minisign::parse_signature(text);
  expect(parsed.ok(), "a signature file as minisign writes it is read", parsed.ok() ? "" : parsed.error().text);
  expect(parsed->trusted_comment == comment && parsed->prehashed == prehashed, "its trusted comment and kind are read back");

  auto key = public_key_of(launcher_key());
  bool ours = &signer == &launcher_key();
  bool bound = vantor::shell::check_release_signature(*parsed, key, version).ok();
  expect(bound == (ours && prehashed && names_only(comment, version)),
         "a release signature is accepted exactly when prehashed, made with the key and naming only the offered version",
         fmt::format("accepted: {}, comment: \"{}\", version: \"{}\"", bound, comment, version));

  expect(minisign::verify(key, *parsed, file).ok() == ours, "the signed file verifies with the signer's key only");
  if (!file.empty()) {
    std::string changed(file);
    changed[changed.size() / 2] ^= 0x01;
    expect(!minisign::verify(key, *parsed, changed).ok(), "a file changed by one byte is refused");
  }
}

}  // namespace

// The first byte: bit 0 makes the signature here (else the rest is read as a file's text), bit 1
// prehashes it, bit 2 signs with another key, bit 3 hands it over as base64.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantor::fuzz::Input input(data, size);
  std::uint8_t mode = input.byte();
  if ((mode & 1) != 0) {
    made_signature(input, mode);
  } else {
    any_text(input.rest(), (mode & 8) != 0);
  }
  return 0;
}
