#pragma once
// Verified downloads. A request streams into a sink (a temporary file, or memory); digest
// validators see every chunk; a file reaches its target only when every expected digest matched, by
// a rename at the end. A failure discards the temporary file, so whatever was at the target before
// survives, and a crash, a full disk or a reader that has the old file mapped never meets a
// half-written one. The target is placed beneath a directory handle (ContainedDir): the directories
// it needs that do not exist yet are made only when it is committed, so a refused status or a
// digest that differs leaves no folder behind; until then the temporary file waits in the placement's
// temporary folder, or, without one, in the deepest of them that exists.
//
// This module knows nothing about what it downloads: it reports a structured Failure and each
// caller words its own text.

#include "lib/atomic_file.hpp"
#include "lib/contained_dir.hpp"
#include "lib/handles.hpp"
#include "lib/http_client.hpp"
#include "lib/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor::download {

enum class Digest { sha1, sha256 };

// An incremental digest; hex() ends it and gives lower-case hexadecimal digits.
class Digester {
 public:
  explicit Digester(Digest kind);
  void update(std::string_view bytes);
  std::string hex();

 private:
  DigestContextPtr context_;
};

std::string digest_hex(Digest kind, std::string_view bytes);

// Two hexadecimal texts that name the same digest: equal length, equal after folding ASCII
// upper-case letters to lower case.
bool same_hex(std::string_view a, std::string_view b);

// 40 hexadecimal digits of either case: the form of a SHA-1 digest.
bool is_sha1_hex(std::string_view text);

struct Expected {
  Digest kind;
  std::string hex;  // either case
  // Further digests that pass as well: the file matches when it has `hex` or any one of these.
  std::vector<std::string> or_any_of;
};

using Progress = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

struct Spec {
  std::string url;
  std::vector<http::Header> headers;
  // The first request and every redirect hop must be https, so no hop can downgrade the transfer.
  bool https_only = true;
  // A status outside 200-299 fails (Failure::status) before anything is written. Without it the
  // body of any status is taken, and only the digests decide.
  bool require_success = true;
  std::vector<Expected> expected;  // every one must match
  Progress progress;               // after each chunk; total from Content-Length when known
  // The most body bytes taken; none for no bound. A Content-Length that announces more fails
  // before anything is written, a body that goes on past it stops there; the failure
  // (Failure::send at the head, Failure::read in the body) has the client's sentence naming the
  // host, and nothing of the file stays.
  std::optional<std::uint64_t> max_bytes;
};

struct Failure {
  enum class Kind {
    send,       // no response arrived: the request could not be built or sent (cause)
    status,     // the final response's status is outside 200-299 (status)
    read,       // the body broke off (cause)
    too_large,  // a body for memory was larger than allowed (cause)
    directory,  // the target's directory could not be created (path, cause)
    unsafe,     // the target's directory lies beyond a link that leads outside the root (path)
    file,       // the temporary file could not be made, written or moved into place (path, cause)
    digest,     // a digest differed (digest, actual)
  };
  Kind kind;
  std::string cause;  // the HTTP client's or the file system's text
  long status = 0;
  std::filesystem::path path;
  Digest digest = Digest::sha1;
  std::string actual;
};

// The body's size from Content-Length, when the response gives one it can be compared with.
std::optional<std::uint64_t> content_length(const http::ResponseHead& head);

struct Fetched {
  http::ResponseHead head;  // of the final response
  std::uint64_t size = 0;
};

// Where a downloaded file goes: `components` (plain names, the file's last) beneath `root`. With a
// `temp_folder` (plain names beneath `root`, made as needed, on the same file system as the target)
// the temporary file waits there, so whatever an interrupted download leaves is in one known place.
struct Placement {
  ContainedDir root;
  std::vector<std::string> components;
  std::vector<std::string> temp_folder = {};
};

// A verified download that still lies in its temporary file (a dot name that never ends in ".jar").
// Dropping it removes the file.
class PendingFile {
 public:
  PendingFile(Placement placement, UniqueFd temp_dir, std::vector<std::string> temp_dir_components, AtomicFile file,
              Fetched fetched);
  // The temporary file's path, and the file opened for reading (never through a link).
  std::filesystem::path temp_path() const;
  Result<UniqueFd> open_for_reading() const;
  const std::filesystem::path& target() const { return target_; }
  const Fetched& fetched() const { return fetched_; }

  // Makes the target's missing directories (Failure::directory, Failure::unsafe), then renames the
  // file onto the target (Failure::file). Without `replace` an existing target is kept and the
  // commit fails with the cause "File exists (os error 17)".
  Result<void, Failure> commit(bool sync = false, bool replace = true);

 private:
  // The verified file copied into a fresh temporary file of `dir_fd`, for a target on another file
  // system than the temporary folder.
  Result<AtomicFile> copy_beside(int dir_fd) const;

  Placement placement_;
  std::filesystem::path target_;
  UniqueFd temp_dir_;  // before file_: the temporary file is removed through it
  std::vector<std::string> temp_dir_components_;
  AtomicFile file_;
  Fetched fetched_;
};

// Streams the body into a temporary file for the placement. The way to the target is checked
// before anything is sent (Failure::unsafe, Failure::directory for a file in the way).
Result<PendingFile, Failure> fetch_file(const Spec& spec, Placement placement, mode_t mode = 0666);

// A target named by its path: placed beneath the deepest of its directories that exists.
Result<PendingFile, Failure> fetch_file(const Spec& spec, const std::filesystem::path& target, mode_t mode = 0666);

// fetch_file, then commit it over the target.
Result<Fetched, Failure> download_file(const Spec& spec, const std::filesystem::path& target, mode_t mode = 0666);

struct Body {
  Fetched fetched;
  std::string bytes;
};

// The body in memory; a body larger than `max_bytes` fails with Failure::too_large.
Result<Body, Failure> fetch_bytes(const Spec& spec, std::optional<std::size_t> max_bytes = std::nullopt);

}  // namespace vantor::download
