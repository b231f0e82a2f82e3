// Stand-in for Xbox Live XSTS: POST /xsts/authorize turns an Xbox Live user token into an XSTS
// token and user hash for Minecraft services.
//
// Checks as the service does: method POST, content-type and accept application/json, and the
// body {Properties: {SandboxId "RETAIL", UserTokens [<one user token>]}, RelyingParty
// "rp://api.minecraftservices.com/", TokenType "JWT"} with nothing else; a malformed request
// answers 400 with an empty body, an unknown user token 401 with an empty body. An account
// refusal answers 401 {Identity, XErr, Message, Redirect} with XErr as a JSON number.
//
// Scenarios: "ok" (per account: the second account of `identityAccounts` is refused with XErr
// 2148916233), "xerr" (401 with the XErr given as the control call's "XErr" number), the named
// refusals "banned" (2148916227), "no-xbox-account" (2148916233), "region-unavailable"
// (2148916235), "adult-verification" (2148916236), "child-account" (2148916238), "denied-empty"
// (401 with no body), "server-error" (500), "no-token" (200 without Token), "no-claims" (200
// without DisplayClaims).

import { sendJson } from "./lib/https.mjs";
import {
  Scenario,
  accepts,
  hasExactKeys,
  isRecord,
  mediaType,
  parseJson,
  requestUrl,
  sendBody,
  sendEmpty,
} from "./scenario.mjs";
import { identityAccounts, issueInstant, minecraftRelyingParty, notAfter } from "./xboxlive.mjs";

const namedRefusals = {
  banned: 2148916227,
  "no-xbox-account": 2148916233,
  "region-unavailable": 2148916235,
  "adult-verification": 2148916236,
  "child-account": 2148916238,
};

// The service points some refusals at a page where the account can be fixed.
const refusalRedirects = {
  2148916233: "https://start.ui.xboxlive.com/CreateAccount",
  2148916238: "https://start.ui.xboxlive.com/AddChildToFamily",
};

function refusal(xerr) {
  return { Identity: "0", XErr: xerr, Message: "", Redirect: refusalRedirects[xerr] ?? "" };
}

export function createHandler(options = {}) {
  const accounts = identityAccounts(options);
  const scenario = new Scenario(
    "xsts",
    ["ok", "xerr", ...Object.keys(namedRefusals), "denied-empty", "server-error", "no-token", "no-claims"],
    options,
  );

  return (req, res, body) => {
    const url = requestUrl(req);
    if (scenario.handleControl(req, res, body, url)) return;
    if (url.pathname !== "/xsts/authorize") return sendEmpty(res, 404);
    if (req.method !== "POST") return sendEmpty(res, 405, { allow: "POST" });
    if (mediaType(req) !== "application/json" || !accepts(req, "application/json")) return sendEmpty(res, 400);

    const parsed = parseJson(body);
    const request = parsed.ok ? parsed.value : null;
    const properties = isRecord(request) ? request.Properties : null;
    const wellFormed =
      hasExactKeys(request, ["Properties", "RelyingParty", "TokenType"]) &&
      hasExactKeys(properties, ["SandboxId", "UserTokens"]) &&
      properties.SandboxId === "RETAIL" &&
      Array.isArray(properties.UserTokens) &&
      properties.UserTokens.length === 1 &&
      typeof properties.UserTokens[0] === "string" &&
      request.RelyingParty === minecraftRelyingParty &&
      request.TokenType === "JWT";
    if (!wellFormed) return sendEmpty(res, 400);

    const account = accounts.find((a) => a.userToken === properties.UserTokens[0]);
    if (!account) return sendEmpty(res, 401);

    if (scenario.is("server-error")) return sendBody(res, 500, "text/plain", "Internal Server Error");
    if (scenario.is("denied-empty")) return sendEmpty(res, 401);
    if (scenario.is("xerr")) {
      const xerr = Number(scenario.params.XErr);
      return sendJson(res, 401, refusal(Number.isFinite(xerr) ? xerr : 0));
    }
    if (Object.hasOwn(namedRefusals, scenario.name)) return sendJson(res, 401, refusal(namedRefusals[scenario.name]));
    if (account.xerr !== undefined) return sendJson(res, 401, refusal(account.xerr));

    const answer = {
      IssueInstant: issueInstant,
      NotAfter: notAfter,
      Token: account.xstsToken,
      DisplayClaims: { xui: [{ uhs: account.userHash }] },
    };
    if (scenario.is("no-token")) delete answer.Token;
    if (scenario.is("no-claims")) delete answer.DisplayClaims;
    return sendJson(res, 200, answer);
  };
}
