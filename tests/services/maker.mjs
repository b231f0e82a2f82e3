// Stand-in for the maker's web service: the public server directory and the sign-in broker.
//
//   GET  /api/directory                    the listing {vantors, nodes}: three servers and one
//                                          malformed entry; refused (400) when the request
//                                          carries an Authorization header (the directory is
//                                          public, so a client that sends credentials is wrong)
//   POST /api/auth/vantor/launcher/assert  content-type application/json (else 415) and a body of
//                                          exactly {client_id, nonce, microsoft_access_token}
//                                          with the values a linked server hands out (else 400);
//                                          a Microsoft token it does not know answers 401;
//                                          success {"identity_assertion": "assert-1"}
//   GET  /i/{loadout}/manifest.json        a vanilla manifest: the target of a linked server's
//                                          cross-origin redirect. A request that still carries
//                                          Authorization is counted (GET /__scenario
//                                          "authorizationForwarded") and answered 400, so the
//                                          leak fails the fetch visibly.
// Errors answer {"error": code, "message": text}.
//
// Control calls besides /__scenario and /__reset:
//   PUT    /__directory  body: a listing  -> 204; GET /api/directory answers it verbatim from now on
//   DELETE /__directory                   -> 204; back to the built-in listing
//
// Scenarios: "ok"; "directory-error" (503); "directory-not-json" (200 with an HTML body);
// "directory-no-nodes" (the listing without "nodes"); "directory-empty" (no servers, no nodes);
// "assert-refused" (401 whatever the token); "assert-empty" (200 {}); "assert-error" (500).
//
// Options: microsoftAccessToken (default "ms-at"); linkedServerUrl (the public address of the
// first listed server, default none); makerMounts (more modules to mount, see below).

import { sendJson } from "./lib/https.mjs";
import {
  Scenario,
  hasExactKeys,
  mediaType,
  parseJson,
  requestUrl,
  sendBody,
  sendEmpty,
} from "./scenario.mjs";

// What a linked server hands out at its start endpoint and the broker expects back.
export const linkClientId = "srv-client";
export const linkNonce = "nonce-1";
export const identityAssertion = "assert-1";

// ---- Mount point ---------------------------------------------------------------------------
// Further parts of the maker's service (for example the update manifest and its signature)
// live in modules of their own and are served by this same server. List a module's file name
// here (or pass it in options.makerMounts) and it is consulted before the routes below. A
// mounted module exports
//   createRoutes(options) -> (req, res, body, url) => boolean | Promise<boolean>
// where `url` is the parsed request address and the answer is true when it has answered the
// request. Control paths (/__scenario, /__reset, /__directory, /__requests) stay with this
// module.
const MOUNTED = [];
// ---------------------------------------------------------------------------------------------

function directoryListing(options) {
  return {
    vantors: [
      {
        id: "alpha",
        name: "Alpha Server",
        vibe: "Friendly survival with a shared Fabric loadout",
        serverLocation: { region: "eu", locality: "Berlin", subdivisionCode: "BE", countryCode: "DE" },
        communityLocation: { region: "eu", locality: "Hamburg", countryCode: "DE" },
        lat: 52.52,
        lon: 13.405,
        online: 12,
        cap: 40,
        isOnline: true,
        joinPolicy: "open",
        lastIngestNode: "fra",
        publicUrl: options.linkedServerUrl ?? "",
        mcAddress: "127.0.0.1:25565",
        mcVersion: "1.20.1",
        color: "#4f9d69",
      },
      {
        id: "birch",
        name: "Birch Hollow",
        vibe: "Small creative builds",
        serverLocation: { region: "na", locality: "Toronto", subdivisionCode: "ON", countryCode: "CA" },
        lat: 43.65,
        lon: -79.38,
        online: 3,
        cap: 16,
        joinPolicy: "invite",
        lastIngestNode: "yyz",
        publicUrl: "",
        mcAddress: "127.0.0.1:25566",
        mcVersion: "1.20.4",
        color: "#c2a25a",
      },
      {
        id: "cedar",
        name: "Cedar Peaks",
        vibe: "Hardcore adventure",
        serverLocation: { region: "asia", locality: "Tokyo", countryCode: "JP" },
        lat: null,
        lon: null,
        online: 50,
        cap: 80,
        isOnline: false,
        joinPolicy: "open",
        lastIngestNode: null,
        publicUrl: "",
        mcAddress: "",
        mcVersion: "1.19.4",
        color: "#7a5cc2",
      },
      // Malformed on purpose: a name that is not text, coordinates that are not numbers, and no
      // server location.
      { id: "broken", name: 17, lat: "north", lon: "west", online: "many" },
    ],
    nodes: [
      { code: "fra", locality: "Frankfurt", lat: 50.11, lon: 8.68 },
      { code: "yyz", locality: "Toronto", lat: 43.68, lon: -79.63 },
    ],
  };
}

function redirectedManifest() {
  return {
    name: "Redirected loadout",
    summary: null,
    mcVersion: "1.20.1",
    loader: "vanilla",
    loaderVersion: "",
    mods: [],
    hash: "redirected-1",
  };
}

function failure(code, message) {
  return { error: code, message };
}

export async function createHandler(options = {}) {
  const microsoftToken = options.microsoftAccessToken ?? "ms-at";
  let directoryOverride = null;
  let authorizationForwarded = 0;
  const scenario = new Scenario(
    "maker",
    [
      "ok",
      "directory-error",
      "directory-not-json",
      "directory-no-nodes",
      "directory-empty",
      "assert-refused",
      "assert-empty",
      "assert-error",
    ],
    options,
    {
      inspect: () => ({ authorizationForwarded, directoryOverridden: directoryOverride !== null }),
      reset: () => {
        directoryOverride = null;
        authorizationForwarded = 0;
      },
    },
  );

  const mounts = await Promise.all(
    [...MOUNTED, ...(options.makerMounts ?? [])].map(async (name) => {
      const module = await import(new URL(`./${name}`, import.meta.url).href);
      return module.createRoutes(options);
    }),
  );

  const directory = (req, res) => {
    if (req.method !== "GET") return sendJson(res, 405, failure("method_not_allowed", "Use GET."), { allow: "GET" });
    if (req.headers.authorization !== undefined) {
      return sendJson(res, 400, failure("unexpected_authorization", "The directory is public; send no credentials."));
    }
    if (scenario.is("directory-error")) {
      return sendJson(res, 503, failure("unavailable", "The directory is temporarily unavailable."));
    }
    if (scenario.is("directory-not-json")) return sendBody(res, 200, "text/html", "<html><body>Maintenance</body></html>");
    if (directoryOverride !== null) return sendJson(res, 200, directoryOverride);
    if (scenario.is("directory-empty")) return sendJson(res, 200, { vantors: [], nodes: [] });
    const listing = directoryListing(options);
    if (scenario.is("directory-no-nodes")) delete listing.nodes;
    return sendJson(res, 200, listing);
  };

  const assert = (req, res, body) => {
    if (req.method !== "POST") return sendJson(res, 405, failure("method_not_allowed", "Use POST."), { allow: "POST" });
    if (mediaType(req) !== "application/json") {
      return sendJson(res, 415, failure("unsupported_media_type", "The body must be application/json."));
    }
    const parsed = parseJson(body);
    const request = parsed.ok ? parsed.value : null;
    if (
      !hasExactKeys(request, ["client_id", "nonce", "microsoft_access_token"]) ||
      ![request.client_id, request.nonce, request.microsoft_access_token].every((v) => typeof v === "string" && v.length > 0)
    ) {
      return sendJson(res, 400, failure("invalid_request", "Expected {client_id, nonce, microsoft_access_token}."));
    }
    if (request.client_id !== linkClientId) return sendJson(res, 400, failure("invalid_client", "Unknown client_id."));
    if (request.nonce !== linkNonce) return sendJson(res, 400, failure("invalid_nonce", "Unknown or used nonce."));
    if (scenario.is("assert-error")) return sendJson(res, 500, failure("internal_error", "Something went wrong."));
    if (request.microsoft_access_token !== microsoftToken || scenario.is("assert-refused")) {
      return sendJson(res, 401, failure("invalid_token", "The Microsoft access token was not accepted."));
    }
    if (scenario.is("assert-empty")) return sendJson(res, 200, {});
    return sendJson(res, 200, { identity_assertion: identityAssertion });
  };

  const manifest = (req, res) => {
    if (req.method !== "GET") return sendEmpty(res, 405, { allow: "GET" });
    if (req.headers.authorization !== undefined) {
      authorizationForwarded += 1;
      return sendJson(res, 400, failure("unexpected_authorization", "Credentials of another origin arrived here."));
    }
    return sendJson(res, 200, redirectedManifest());
  };

  return async (req, res, body) => {
    const url = requestUrl(req);
    if (scenario.handleControl(req, res, body, url)) return;
    if (url.pathname === "/__directory") {
      if (req.method === "DELETE") {
        directoryOverride = null;
        return sendEmpty(res, 204);
      }
      if (req.method !== "PUT") return sendEmpty(res, 405, { allow: "PUT, DELETE" });
      const parsed = parseJson(body);
      if (!parsed.ok) return sendJson(res, 400, failure("invalid_request", parsed.error));
      directoryOverride = parsed.value;
      return sendEmpty(res, 204);
    }
    for (const route of mounts) {
      if (await route(req, res, body, url)) return;
    }
    if (url.pathname === "/api/directory") return directory(req, res);
    if (url.pathname === "/api/auth/vantor/launcher/assert") return assert(req, res, body);
    if (/^\/i\/[^/]+\/manifest\.json$/.test(url.pathname)) return manifest(req, res);
    return sendJson(res, 404, failure("not_found", "No such page."));
  };
}
