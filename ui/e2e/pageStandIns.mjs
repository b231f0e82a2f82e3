// Stand-ins the browser specs share: the answers a scripted stand-in for the program's bridge gives
// to the page's start-up commands, and a linked server's own service answered from its loadouts.

/** The start-up commands of the page and their answers (a first start with no stored state). */
export const STARTUP_ANSWERS = Object.freeze({
  library_read: null,
  settings_read: null,
  settings_write: null,
  library_write: null,
  auth_has_token: false,
  auth_sign_out: null,
  "plugin:app|version": "0.81.0",
  updater_supported: false,
  launcher_platform: "linux",
  "plugin:deep-link|get_current": null,
  "plugin:event|listen": 1,
  "plugin:event|unlisten": null,
});

/**
 * Answers `server`'s manifests ("/i/{id}/manifest.json", with what `manifestFor(id, loadout)` gives
 * for a known loadout) and its play lookup (the lean loadout), for a page outside the shell, which
 * fetches them without a session. Undo it with `page.unroute(`${server}/**`)`.
 */
export async function answerAsLinkedServer(page, server, loadouts, manifestFor = (_id, loadout) => loadout) {
  const cors = { "access-control-allow-origin": "*", "access-control-allow-headers": "*" };
  await page.route(`${server}/**`, (route) => {
    const request = route.request();
    if (request.method() === "OPTIONS") return route.fulfill({ status: 204, headers: cors });
    const path = new URL(request.url()).pathname;
    const json = (status, body) => route.fulfill({ status, headers: cors, contentType: "application/json", body: JSON.stringify(body) });
    const manifest = /^\/i\/([^/]+)\/manifest\.json$/.exec(path);
    if (manifest) {
      const loadout = loadouts.get(manifest[1]);
      return loadout ? json(200, manifestFor(manifest[1], loadout)) : json(404, { error: "not_found" });
    }
    if (path === "/api/play") {
      return json(200, { loadoutId: "lean", name: "Alpha lean", summary: "Lithium on Fabric 1.20.1", loader: "fabric", mcVersion: "1.20.1", launchable: true, shared: true });
    }
    return json(404, { error: "not_found" });
  });
}
