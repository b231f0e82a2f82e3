// Stand-in for Xbox Live user authentication: POST /user/authenticate turns a Microsoft access
// token (as an RPS ticket "d=<token>") into an Xbox Live user token.
//
// Checks as the service does: method POST, content-type and accept application/json, and the
// body {Properties: {AuthMethod "RPS", SiteName <the host addressed>, RpsTicket "d=<token>"},
// RelyingParty "http://auth.xboxlive.com", TokenType "JWT"} with nothing else; a malformed
// request answers 400 with an empty body, an unknown token 401 with an empty body.
//
// Scenarios: "ok" (per account, see `identityAccounts`), "no-token" (200 without Token),
// "unauthorized" (401 for every token), "server-error" (500 with a short text body).

import { sendJson } from "./lib/https.mjs";
import {
  Scenario,
  accepts,
  hasExactKeys,
  isRecord,
  mediaType,
  parseJson,
  requestHostName,
  requestUrl,
  sendBody,
  sendEmpty,
} from "./scenario.mjs";

export const xboxRelyingParty = "http://auth.xboxlive.com";
export const minecraftRelyingParty = "rp://api.minecraftservices.com/";

// Fixed time stamps keep every answer byte-for-byte the same.
export const issueInstant = "2024-05-01T10:00:00.0000000Z";
export const notAfter = "2024-05-15T10:00:00.0000000Z";

/**
 * The accounts the identity chain knows, from Microsoft token to Minecraft profile. The first is
 * a player who owns the game; the second has no Xbox profile (XSTS refuses with XErr
 * 2148916233). options.microsoftAccessToken replaces the first account's Microsoft token.
 */
export function identityAccounts(options = {}) {
  return [
    {
      microsoftAccessToken: options.microsoftAccessToken ?? "ms-at",
      userToken: "xbl-user",
      userHash: "uhs-1",
      xstsToken: "xsts-1",
      minecraftAccessToken: "mc-at",
      accountId: "b3e0c1d2a4f54e6b9c7d8e9f0a1b2c3d",
      profile: { id: "069A79F444E94726A5BEFCA90E38AAF5", name: "Tester" },
    },
    {
      microsoftAccessToken: "ms-at-2",
      userToken: "xbl-user-2",
      userHash: "uhs-2",
      xerr: 2148916233,
    },
  ];
}

export function createHandler(options = {}) {
  const accounts = identityAccounts(options);
  const scenario = new Scenario("xboxlive", ["ok", "no-token", "unauthorized", "server-error"], options);

  return (req, res, body) => {
    const url = requestUrl(req);
    if (scenario.handleControl(req, res, body, url)) return;
    if (url.pathname !== "/user/authenticate") return sendEmpty(res, 404);
    if (req.method !== "POST") return sendEmpty(res, 405, { allow: "POST" });
    if (mediaType(req) !== "application/json" || !accepts(req, "application/json")) return sendEmpty(res, 400);

    const parsed = parseJson(body);
    const request = parsed.ok ? parsed.value : null;
    const properties = isRecord(request) ? request.Properties : null;
    const wellFormed =
      hasExactKeys(request, ["Properties", "RelyingParty", "TokenType"]) &&
      hasExactKeys(properties, ["AuthMethod", "SiteName", "RpsTicket"]) &&
      properties.AuthMethod === "RPS" &&
      properties.SiteName === requestHostName(req) &&
      typeof properties.RpsTicket === "string" &&
      properties.RpsTicket.startsWith("d=") &&
      request.RelyingParty === xboxRelyingParty &&
      request.TokenType === "JWT";
    if (!wellFormed) return sendEmpty(res, 400);

    if (scenario.is("server-error")) return sendBody(res, 500, "text/plain", "Internal Server Error");
    const account = accounts.find((a) => a.microsoftAccessToken === properties.RpsTicket.slice(2));
    if (!account || scenario.is("unauthorized")) return sendEmpty(res, 401);

    const answer = {
      IssueInstant: issueInstant,
      NotAfter: notAfter,
      Token: account.userToken,
      DisplayClaims: { xui: [{ uhs: account.userHash }] },
    };
    if (scenario.is("no-token")) delete answer.Token;
    return sendJson(res, 200, answer);
  };
}
