// Stand-in for Minecraft services: the login with an XSTS identity and the player's profile.
//
//   POST /authentication/login_with_xbox  body {identityToken: "XBL3.0 x=<user hash>;<XSTS token>"}
//        -> {username, roles, metadata, access_token, expires_in, token_type}
//        A body that is not JSON answers 415 (wrong content-type) or 400; a body without exactly
//        that key, or a token that is not of that form, 400; an identity the service does not
//        know, 401. Errors carry {path, error, errorMessage} as the service does.
//   GET  /minecraft/profile  with "Authorization: Bearer <Minecraft access token>"
//        -> {id (32 upper-case hex digits here, to show the client lower-cases), name, skins, capes}
//        No or an unknown token: 401 with an empty body.
//
// Scenarios: "ok"; "login-no-token" (200 without access_token); "login-refused" (503 with an
// HTML page of about 1,500 characters on 29 lines); "login-unauthorized" (401 for every identity);
// "profile-missing" (404 NOT_FOUND: the account owns no Java profile); "profile-malformed" (200
// with an id that is not 32 hex digits and an empty name); "profile-error" (500).

import { sendJson } from "./lib/https.mjs";
import {
  Scenario,
  bearerToken,
  hasExactKeys,
  mediaType,
  parseJson,
  requestUrl,
  sendBody,
  sendEmpty,
} from "./scenario.mjs";
import { identityAccounts } from "./xboxlive.mjs";

const loginPath = "/authentication/login_with_xbox";
const profilePath = "/minecraft/profile";
const nothingFound = "The server has not found anything matching the request URI";

function failure(path, error, errorMessage) {
  return { path, error, errorMessage };
}

// A gateway's error page: long, and spread over many lines.
const refusedPage = [
  "<html>",
  "<head><title>503 Service Temporarily Unavailable</title></head>",
  "<body>",
  ...Array.from({ length: 24 }, (_, i) => {
    const n = String(i + 1).padStart(2, "0");
    return `  <p>line ${n}: the service is temporarily unavailable</p>`;
  }),
  "</body>",
  "</html>",
].join("\n");

export function createHandler(options = {}) {
  const accounts = identityAccounts(options).filter((a) => a.minecraftAccessToken);
  const scenario = new Scenario(
    "minecraft",
    ["ok", "login-no-token", "login-refused", "login-unauthorized", "profile-missing", "profile-malformed", "profile-error"],
    options,
  );

  const login = (req, res, body) => {
    if (req.method !== "POST") {
      return sendJson(res, 405, failure(loginPath, "Method Not Allowed", "Method Not Allowed"), { allow: "POST" });
    }
    if (mediaType(req) !== "application/json") {
      const type = req.headers["content-type"] ?? "";
      return sendJson(res, 415, failure(loginPath, "Unsupported Media Type", `Content type '${type}' not supported`));
    }
    const parsed = parseJson(body);
    if (!parsed.ok) return sendJson(res, 400, failure(loginPath, "JsonParseException", parsed.error));
    if (!hasExactKeys(parsed.value, ["identityToken"]) || typeof parsed.value.identityToken !== "string") {
      return sendJson(res, 400, failure(loginPath, "MismatchedInputException", "The body must be {\"identityToken\": text}"));
    }
    const match = /^XBL3\.0 x=([^;]+);(.+)$/.exec(parsed.value.identityToken);
    if (!match) return sendJson(res, 400, failure(loginPath, "IllegalArgumentException", "Invalid identity token format"));

    if (scenario.is("login-refused")) return sendBody(res, 503, "text/html", refusedPage);
    const account = accounts.find((a) => a.userHash === match[1] && a.xstsToken === match[2]);
    if (!account || scenario.is("login-unauthorized")) {
      return sendJson(res, 401, failure(loginPath, "UnauthorizedOperationException", "Unauthorized"));
    }
    const answer = {
      username: account.accountId,
      roles: [],
      metadata: {},
      access_token: account.minecraftAccessToken,
      expires_in: 86400,
      token_type: "Bearer",
    };
    if (scenario.is("login-no-token")) delete answer.access_token;
    return sendJson(res, 200, answer);
  };

  const profile = (req, res) => {
    if (req.method !== "GET") return sendEmpty(res, 405, { allow: "GET" });
    const account = accounts.find((a) => a.minecraftAccessToken === bearerToken(req));
    if (!account) return sendEmpty(res, 401);
    if (scenario.is("profile-missing")) {
      return sendJson(res, 404, failure(profilePath, "NOT_FOUND", nothingFound));
    }
    if (scenario.is("profile-error")) return sendBody(res, 500, "text/plain", "Internal Server Error");
    if (scenario.is("profile-malformed")) return sendJson(res, 200, { id: "not-a-profile-id", name: "", skins: [], capes: [] });
    return sendJson(res, 200, {
      id: account.profile.id,
      name: account.profile.name,
      skins: [
        {
          id: "6a6e65e5-76dd-4c3c-a625-162924514568",
          state: "ACTIVE",
          url: "http://textures.minecraft.net/texture/31f477eb1a7beee631c2ca64d06f8f68fa93a3386d04452ab27f43acdf1b60cb",
          textureKey: "31f477eb1a7beee631c2ca64d06f8f68fa93a3386d04452ab27f43acdf1b60cb",
          variant: "CLASSIC",
        },
      ],
      capes: [],
      profileActions: {},
    });
  };

  return (req, res, body) => {
    const url = requestUrl(req);
    if (scenario.handleControl(req, res, body, url)) return;
    if (url.pathname === loginPath) return login(req, res, body);
    if (url.pathname === profilePath) return profile(req, res);
    return sendJson(res, 404, failure(url.pathname, "NOT_FOUND", nothingFound));
  };
}
