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
// Every failure rejects with a text; nothing is replaced unless the signature verified.

#include "shell/facility.hpp"

#include <memory>
#include <string>

namespace vantor::shell {

struct UpdaterOptions {
  std::string endpoint;         // the manifest's address
  std::string public_key;       // base64 of a minisign public key file
  std::string current_version;  // the running version
};

// The manifest address, key and version of the build settings.
UpdaterOptions build_updater_options();

std::unique_ptr<Facility> make_updater_facility();
std::unique_ptr<Facility> make_updater_facility(UpdaterOptions options);

}  // namespace vantor::shell
