#include "instance/instance_fetch.hpp"

#include "instance/instance_dir.hpp"
#include "instance/natives.hpp"
#include "instance/safe_join.hpp"
#include "lib/download.hpp"
#include "lib/text.hpp"
#include "lib/url.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace vantor::instance {

namespace {

// A published digest file holds 40 digits and perhaps a file name; anything long is not one.
constexpr std::size_t kDigestFileLimit = 4096;

CommandError fetch_failure(const ArtifactDto& artifact, const std::filesystem::path& target,
                           const download::Failure& failure) {
  using Kind = download::Failure::Kind;
  switch (failure.kind) {
    case Kind::send:
      return error("download {}: {}", artifact.url, failure.cause);
    case Kind::status:
      return error("download {} -> {}", artifact.url, http::status_text(failure.status));
    case Kind::read:
    case Kind::too_large:
      return error("read {}: {}", artifact.url, failure.cause);
    case Kind::directory:
      return error("create {}: {}", path_display(failure.path), failure.cause);
    case Kind::unsafe:
      return unsafe_path(artifact.path);
    case Kind::file:
      return error("write {}: {}", path_display(target), failure.cause);
    case Kind::digest:
      return error("sha1 mismatch for {}", artifact.path);
  }
  return error_text("download failed");
}

// The file's address with ".sha1" after its path: on the file's own host, whatever the text holds
// after the path.
std::string digest_address(const std::string& url) {
  auto parsed = url::parse(url);
  if (!parsed.ok()) return url + ".sha1";  // refused by the request itself
  parsed->path += ".sha1";
  return parsed->request_address();
}

// A parent that leads back to the instance itself through a link ("lnk/mods" with lnk pointing at
// ".") would put the file in the place of one of the instance's own folders all the same.
bool lands_on_owned_folder(const ContainedDir& instance, const std::vector<std::string>& components) {
  if (components.size() < 2 || !is_owned_folder(components.back())) return false;
  auto parent = instance.open_at({components.begin(), components.end() - 1}, O_PATH | O_DIRECTORY);
  if (!parent) return false;  // made at commit, or refused there
  struct stat root {};
  struct stat reached {};
  return ::fstat(instance.fd(), &root) == 0 && ::fstat(parent->get(), &reached) == 0 && root.st_dev == reached.st_dev &&
         root.st_ino == reached.st_ino;
}

}  // namespace

Result<std::string> published_sha1(const std::string& url) {
  std::string digest_url = digest_address(url);
  auto refusal = [&](const std::string& cause) {
    return error("refusing unverified download {}: no readable SHA-1 at {} ({})", url, digest_url, cause);
  };
  auto body = download::fetch_bytes({.url = digest_url}, kDigestFileLimit);
  if (!body.ok()) {
    const auto& failure = body.error();
    switch (failure.kind) {
      case download::Failure::Kind::status:
        return refusal(http::status_text(failure.status));
      case download::Failure::Kind::too_large:
        return refusal("not a SHA-1 digest");
      default:
        return refusal(failure.cause);
    }
  }
  std::string_view text = body.value().bytes;
  auto begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string_view::npos) return refusal("not a SHA-1 digest");
  text.remove_prefix(begin);
  text = text.substr(0, text.find_first_of(" \t\r\n\f\v"));
  if (!download::is_sha1_hex(text)) return refusal("not a SHA-1 digest");
  return std::string(text);
}

Result<std::uint64_t> fetch_artifact(std::string_view loadout_id, const ArtifactDto& artifact) {
  if (artifact.url.rfind("https://", 0) != 0) return error("refusing non-https download: {}", artifact.url);
  auto instance = VTRY(open_loadout_instance_dir(loadout_id));
  auto components = VTRY(relative_components(artifact.path));
  if (lands_on_owned_folder(instance, components)) return unsafe_path(artifact.path);
  auto target = instance.path_of(components);

  // Code never reaches the game unchecked: without a digest from the page, the one the repository
  // publishes beside the file is the check. Assets are data and always come with their digest.
  // Any one of several given digests passes.
  std::vector<std::string> digests = accepted_digests(artifact);
  if (digests.empty() && artifact.kind != "asset") digests.push_back(VTRY(published_sha1(artifact.url)));

  download::Spec spec{.url = artifact.url};
  if (!digests.empty()) {
    spec.expected.push_back({download::Digest::sha1, digests.front(), {digests.begin() + 1, digests.end()}});
  }
  auto natives_root = VTRY(instance.duplicate());
  std::vector<std::string> temp_folder{std::string(kTempFolder)};
  auto pending = download::fetch_file(spec, download::Placement{std::move(instance), std::move(components), temp_folder});
  if (!pending.ok()) return fetch_failure(artifact, target, pending.error());

  // Unpacked before the jar is put in place: a jar whose natives failed never sits there looking
  // complete, and the next plan fetches it again.
  if (artifact.kind == "natives") {
    auto jar = pending.value().open_for_reading();
    if (!jar) return error("open {}: {}", path_display(target), jar.error().text);
    auto temp_dir = natives_root.directory(temp_folder, true);
    if (!temp_dir) return beneath_failure(temp_dir.error(), std::string(kTempFolder));
    VCHECK(extract_natives(jar->get(), natives_root, temp_dir->get()));
  }
  if (auto committed = pending.value().commit(); !committed) return fetch_failure(artifact, target, committed.error());
  return pending.value().fetched().size;
}

}  // namespace vantor::instance
