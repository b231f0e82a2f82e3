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

// Downloads `url` beside `appimage` and verifies it with `signature` (base64 of a minisign
// signature file) and `key`: a verified file that has not replaced anything yet.
Result<download::PendingFile> stage_update(const std::filesystem::path& appimage, const std::string& url,
                                const std::string& signature, const minisign::PublicKey& key,
                                const DownloadEvents& events);

// Renames the verified file over the AppImage.
Status install_staged(download::PendingFile& staged);

}  // namespace vantor::shell
