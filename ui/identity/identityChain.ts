// The identity chain: a Microsoft access token, exchanged for an Xbox Live user token, an XSTS
// token with the user hash, a Minecraft services token and finally the player's profile. Every
// token lives only inside one call.

import { buildSettings } from "../shell/buildSettings";
import { discardBody, shellFetch, type FetchLike } from "../shell/http";
import { isRecord, nonEmptyText } from "../shell/jsonReaders";
import { serviceUrl } from "../shell/serviceUrls";
import { identityJson, identityText, jsonOrNull } from "./responseJson";

export type MinecraftAuthErrorCode =
  | "xbox-auth-failed"
  | "xsts-auth-failed"
  | "xsts-account-banned"
  | "xsts-no-xbox-account"
  | "xsts-region-unavailable"
  | "xsts-adult-verification"
  | "xsts-child-account"
  | "minecraft-token-failed"
  | "minecraft-profile-missing"
  | "minecraft-profile-failed";

/** A failed step of the chain, with the message for the player. */
export class MinecraftAuthError extends Error {
  readonly code: MinecraftAuthErrorCode;

  constructor(code: MinecraftAuthErrorCode, message: string) {
    super(message);
    this.name = "MinecraftAuthError";
    this.code = code;
  }
}

/** XSTS refusals by XErr number (as its decimal value). */
export const xstsErrorTable: ReadonlyMap<number, { code: MinecraftAuthErrorCode; message: string }> = new Map([
  [2148916227, { code: "xsts-account-banned", message: "This Microsoft account is banned from Xbox." }],
  [
    2148916233,
    {
      code: "xsts-no-xbox-account",
      message:
        "This Microsoft account has no Xbox profile. Sign in once on the Minecraft website to create one, then try again.",
    },
  ],
  [2148916235, { code: "xsts-region-unavailable", message: "Xbox Live is not available in this account's region." }],
  [2148916236, { code: "xsts-adult-verification", message: "This account needs adult verification before it can play." }],
  [2148916237, { code: "xsts-adult-verification", message: "This account needs adult verification before it can play." }],
  [
    2148916238,
    {
      code: "xsts-child-account",
      message:
        "This account is registered to a child and must be added to a Microsoft Family by an adult before it can play.",
    },
  ],
]);

const ACCOUNT_ERROR_CODES: ReadonlySet<string> = new Set([
  "minecraft-profile-missing",
  "xsts-no-xbox-account",
  "xsts-child-account",
  "xsts-account-banned",
  "xsts-region-unavailable",
  "xsts-adult-verification",
]);

/** True when the error describes the account itself rather than a passing failure. */
export function isAccountError(error: unknown): error is MinecraftAuthError {
  return error instanceof MinecraftAuthError && ACCOUNT_ERROR_CODES.has(error.code);
}

export interface MinecraftProfile {
  /** 32 lower-case hexadecimal digits. */
  id: string;
  /** The same digits dashed 8-4-4-4-12. */
  uuid: string;
  name: string;
}

export interface IdentityChainResult {
  profile: MinecraftProfile;
  /** The Minecraft services access token. */
  accessToken: string;
}

const JSON_HEADERS = { "content-type": "application/json", accept: "application/json" };

/** At most 400 characters of an error body, on one line. */
function cleanedBody(text: string): string {
  return Array.from(text).slice(0, 400).join("").replace(/\s+/g, " ").trim();
}

async function bodyText(response: Response): Promise<string> {
  try {
    return await identityText(response);
  } catch {
    return "";
  }
}

/**
 * A JSON POST of the chain. A refusal becomes the step's `MinecraftAuthError` naming the
 * address, the status and the start of the body; a body that is not JSON and a network failure
 * propagate as they are.
 */
async function postJson(
  fetchFn: FetchLike,
  url: string,
  body: unknown,
  failureCode: MinecraftAuthErrorCode,
): Promise<Record<string, unknown>> {
  const response = await fetchFn(url, { method: "POST", headers: JSON_HEADERS, body: JSON.stringify(body) });
  if (!response.ok) {
    const text = cleanedBody(await bodyText(response));
    throw new MinecraftAuthError(
      failureCode,
      `${url} failed: ${response.status}${text.length > 0 ? ` — ${text}` : ""}`,
    );
  }
  const answer = await identityJson(response, url);
  return isRecord(answer) ? answer : {};
}

function xstsRefusal(body: unknown): MinecraftAuthError {
  const xerr = isRecord(body) ? body.XErr : undefined;
  const number = typeof xerr === "number" ? xerr : typeof xerr === "string" && /^\d+$/.test(xerr) ? Number(xerr) : null;
  const known = number === null ? undefined : xstsErrorTable.get(number);
  if (known) return new MinecraftAuthError(known.code, known.message);
  const detail = typeof xerr === "number" || (typeof xerr === "string" && xerr.length > 0) ? ` (XErr ${xerr})` : "";
  return new MinecraftAuthError("xsts-auth-failed", `XSTS authorization denied${detail}`);
}

function dashedUuid(id: string): string {
  return `${id.slice(0, 8)}-${id.slice(8, 12)}-${id.slice(12, 16)}-${id.slice(16, 20)}-${id.slice(20)}`;
}

const PROFILE_ID = /^[0-9a-f]{32}$/i;

/** Turns a Microsoft access token into the player's profile and Minecraft services token. */
export async function runIdentityChain(
  microsoftAccessToken: string,
  fetchFn: FetchLike = shellFetch,
): Promise<IdentityChainResult> {
  // 1. Xbox Live user authentication.
  const userAuthUrl = new URL("/user/authenticate", buildSettings.xboxUserAuthBaseUrl);
  const user = await postJson(
    fetchFn,
    userAuthUrl.toString(),
    {
      Properties: {
        AuthMethod: "RPS",
        SiteName: userAuthUrl.hostname,
        RpsTicket: `d=${microsoftAccessToken}`,
      },
      RelyingParty: buildSettings.xboxRelyingParty,
      TokenType: "JWT",
    },
    "xbox-auth-failed",
  );
  const userToken = nonEmptyText(user.Token);
  if (userToken === null) throw new MinecraftAuthError("xbox-auth-failed", "Xbox auth returned no token");

  // 2. XSTS authorization for Minecraft services.
  const xstsUrl = serviceUrl("/xsts/authorize", buildSettings.xstsBaseUrl);
  const xstsResponse = await fetchFn(xstsUrl, {
    method: "POST",
    headers: JSON_HEADERS,
    body: JSON.stringify({
      Properties: { SandboxId: "RETAIL", UserTokens: [userToken] },
      RelyingParty: buildSettings.minecraftRelyingParty,
      TokenType: "JWT",
    }),
  });
  // An unreadable refusal says nothing about why.
  if (xstsResponse.status === 401) throw xstsRefusal(await jsonOrNull(xstsResponse));
  if (!xstsResponse.ok) {
    discardBody(xstsResponse);
    throw new MinecraftAuthError("xsts-auth-failed", `XSTS auth failed: ${xstsResponse.status}`);
  }
  const xsts = await identityJson(xstsResponse, xstsUrl);
  const xstsToken = isRecord(xsts) ? nonEmptyText(xsts.Token) : null;
  const claims = isRecord(xsts) && isRecord(xsts.DisplayClaims) ? xsts.DisplayClaims.xui : undefined;
  const firstClaim = Array.isArray(claims) ? (claims[0] as unknown) : undefined;
  const userHash = isRecord(firstClaim) ? nonEmptyText(firstClaim.uhs) : null;
  if (xstsToken === null || userHash === null) {
    throw new MinecraftAuthError("xsts-auth-failed", "XSTS auth returned no token or user hash");
  }

  // 3. Minecraft services login.
  const loginUrl = serviceUrl("/authentication/login_with_xbox", buildSettings.minecraftServicesBaseUrl);
  const login = await postJson(
    fetchFn,
    loginUrl,
    { identityToken: `XBL3.0 x=${userHash};${xstsToken}` },
    "minecraft-token-failed",
  );
  const accessToken = nonEmptyText(login.access_token);
  if (accessToken === null) {
    throw new MinecraftAuthError("minecraft-token-failed", "Minecraft services returned no access token");
  }

  // 4. The Java Edition profile.
  const profileUrl = serviceUrl("/minecraft/profile", buildSettings.minecraftServicesBaseUrl);
  const profileResponse = await fetchFn(profileUrl, {
    method: "GET",
    headers: { authorization: `Bearer ${accessToken}` },
  });
  if (profileResponse.status === 404) {
    discardBody(profileResponse);
    throw new MinecraftAuthError("minecraft-profile-missing", "This Microsoft account has no Minecraft Java profile");
  }
  if (!profileResponse.ok) {
    discardBody(profileResponse);
    throw new MinecraftAuthError("minecraft-profile-failed", `Minecraft profile request failed: ${profileResponse.status}`);
  }
  // An answer that is not JSON fails below like one without id or name.
  const profile = await jsonOrNull(profileResponse);
  const id = isRecord(profile) && typeof profile.id === "string" && PROFILE_ID.test(profile.id) ? profile.id : null;
  const name = isRecord(profile) ? nonEmptyText(profile.name) : null;
  if (id === null || name === null) {
    throw new MinecraftAuthError("minecraft-profile-failed", "Minecraft profile response was missing id or name");
  }
  const lowerId = id.toLowerCase();
  return { profile: { id: lowerId, uuid: dashedUuid(lowerId), name }, accessToken };
}
