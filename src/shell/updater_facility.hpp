#pragma once
// Signed updates ("plugin:updater|check", download, install, download_and_install): the update
// manifest under the maker's service, minisign verification with the built-in public key, and
// replacement of the AppImage.
//
// Protocol (ui/shell/updaterBridge.ts speaks it):
//   check {} -> null when nothing newer is offered (and, without APPIMAGE, at once without asking
//       anything), else {rid, version, currentVersion, body: notes | null, date: pub_date | null}.
//   download {rid, onEvent: channel} -> null once the update is downloaded and verified; the
//       channel gets {event: "Started", data: {contentLength: n | null}}, then
//       {event: "Progress", data: {chunkLength: n}} per received chunk, then {event: "Finished"}.
//   install {rid} -> null once a downloaded update replaced the AppImage.
//   download_and_install {rid, onEvent: channel} -> both in one call.
// Every failure rejects with a text; nothing is replaced unless the signature verified. Neither
// the manifest nor the update file is read past its bound: "fetch update manifest: {host} sent an
// answer larger than 64 KiB", "download update: {host} sent an answer larger than 1024 MiB".

#include "shell/facility.hpp"
#include "shell/updater_install.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace vantor::shell {

// A real update manifest is a few KiB: a version, a date, release notes and a signature for each
// platform. The check runs silently at every start, so an endless one must cost next to nothing.
inline constexpr std::uint64_t kMaxUpdateManifest = 64ull << 10;

struct UpdaterOptions {
  std::string endpoint;         // the manifest's address
  std::string public_key;       // base64 of a minisign public key file
  std::string current_version;  // the running version
  std::uint64_t max_manifest_bytes = kMaxUpdateManifest;
  std::uint64_t max_file_bytes = kMaxUpdateFile;
};

// The manifest address, key and version of the build settings.
UpdaterOptions build_updater_options();

std::unique_ptr<Facility> make_updater_facility();
std::unique_ptr<Facility> make_updater_facility(UpdaterOptions options);

}  // namespace vantor::shell
