#pragma once
// Replacing the running AppImage with a downloaded update. The download goes to a temporary file
// beside the AppImage (same directory, so the final rename is atomic; same permission bits), is
// checked against its minisign signature once complete, and replaces the AppImage only when
// committed. Any failure leaves the AppImage as it was and removes the temporary file.

#include "lib/atomic_file.hpp"
#include "lib/download.hpp"
#include "lib/result.hpp"
#include "shell/minisign.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vantor::shell {

struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> progress;
  std::function<void()> finished;
};

// The AppImage the launcher runs from (APPIMAGE, symbolic links resolved).
Result<std::filesystem::path> running_appimage();

// Whether `signature` may stand for the release `version` (without a leading "v"): prehashed
// (the legacy form signs the whole file and is refused), its trusted comment signed by `key`, and
// that comment's tab-separated fields holding exactly one "version:{version}". A release is signed
// with `minisign -S -t "version:{version}" -m <file>`; without the field a build signed for one
// version could be offered as any other, an old one with a known flaw as the newest.
Status check_release_signature(const minisign::Signature& signature, const minisign::PublicKey& key,
                               std::string_view version);

// Far above any AppImage of the launcher (the program with WebKitGTK and its libraries bundled
// comes to a few hundred MiB at most): an endless update file stops here, before the disk fills.
inline constexpr std::uint64_t kMaxUpdateFile = 1ull << 30;

// Downloads `url` beside `appimage` and verifies it with `signature` (base64 of a minisign
// signature file) and `key` as the release `version`: a verified file that has not replaced
// anything yet. A signature that cannot stand for `version` fails before anything is downloaded;
// a file that announces or grows past `max_bytes` stops there, and its partial file is removed.
Result<download::PendingFile> stage_update(const std::filesystem::path& appimage, const std::string& url,
                                const std::string& signature, const std::string& version,
                                const minisign::PublicKey& key, const DownloadEvents& events,
                                std::uint64_t max_bytes = kMaxUpdateFile);

// Renames the verified file over the AppImage.
Status install_staged(download::PendingFile& staged);

}  // namespace vantor::shell
