// Session tokens of linked servers: a page cache in front of the keyring commands, and linking
// through the sign-in broker the server names. The player's Microsoft access token is handed only
// to a broker this build trusts; tokens never reach the console.

import { acquireMicrosoftToken } from "../identity";
import { identityJson, jsonOrNull } from "../identity/responseJson";
import { invoke, isDesktopShell } from "../shell/bridge";
import { buildSettings, isNonReleaseBuild, type BuildSettings } from "../shell/buildSettings";
import { discardBody, shellFetch, type FetchLike } from "../shell/http";
import { isRecord, nonEmptyText, type JsonRecord } from "../shell/jsonReaders";
import { keptForPageLife } from "../shell/pageLife";
import { sameOrigin, serviceUrl } from "../shell/serviceUrls";
import { detectTitleBarStyle } from "../shell/titleBarStyle";

const LOG_PREFIX = "[vantor-launcher]";

export type VantorLinkErrorCode =
  | "not-desktop"
  | "unconfigured"
  | "failed"
  | "untrusted-broker"
  | "not-signed-in"
  | "unverified"
  | "pending"
  | "revoked"
  | "no-account";

/** Why linking to a server failed, with the message for the player. */
export class VantorLinkError extends Error {
  readonly code: VantorLinkErrorCode;
  /** The server's join page for "pending", "revoked" and "no-account"; null otherwise. */
  readonly webUrl: string | null;

  constructor(code: VantorLinkErrorCode, message: string, webUrl: string | null = null) {
    super(message);
    this.name = "VantorLinkError";
    this.code = code;
    this.webUrl = webUrl;
  }
}

// ---------------------------------------------------------------------------------------------
// Token cache

const cache = new Map<string, string>();
/** Raised whenever the cache is emptied, so a keyring read that started before cannot refill it. */
let cacheGeneration = 0;

/** Origin (exactly as passed) to session token, for the page's life. */
export const sessionTokenCache: ReadonlyMap<string, string> = cache;
keptForPageLife(() => clearSessionTokenCache());

/** The session token of a server origin: cached, else the keyring's; null when there is none. */
export async function getSessionToken(origin: string): Promise<string | null> {
  const cached = cache.get(origin);
  if (cached !== undefined) return cached;
  if (!isDesktopShell()) return null;
  const generation = cacheGeneration;
  let stored: unknown;
  try {
    stored = await invoke("vantor_session_get", { origin });
  } catch {
    return null;
  }
  // Emptied meanwhile (all data removed): what the keyring answered before no longer counts.
  if (generation !== cacheGeneration) return cache.get(origin) ?? null;
  if (typeof stored !== "string" || stored.length === 0) return null;
  // A token stored by this page while the read was under way is newer than the keyring's answer.
  const newer = cache.get(origin);
  if (newer !== undefined) return newer;
  cache.set(origin, stored);
  return stored;
}

/** Keeps a token for the page's life and stores it in the keyring; a refused store is ignored. */
export async function setSessionToken(origin: string, token: string): Promise<void> {
  cache.set(origin, token);
  if (!isDesktopShell()) return;
  try {
    await invoke("vantor_session_set", { origin, token });
  } catch {
    console.warn(`${LOG_PREFIX} session store failed; the token is kept for this session only`);
  }
}

/** Forgets the token of an origin, here and in the keyring; a refused removal is ignored. */
export async function clearSessionToken(origin: string): Promise<void> {
  cache.delete(origin);
  if (!isDesktopShell()) return;
  try {
    await invoke("vantor_session_clear", { origin });
  } catch {
    console.warn(`${LOG_PREFIX} session removal failed`);
  }
}

/**
 * Empties the page's token cache. Call it right after `remove_all_data`: the keyring entry is
 * gone, and the deleted sessions must not be used again in this page's life.
 */
export function clearSessionTokenCache(): void {
  cache.clear();
  cacheGeneration += 1;
}

// ---------------------------------------------------------------------------------------------
// Broker trust

const LOOPBACK_HOSTS = new Set(["localhost", "127.0.0.1", "::1", "[::1]"]);

/**
 * True when the launcher may hand the player's Microsoft access token to this broker: the
 * maker's own service (same parsed origin; subdomains are not trusted) and, in development and
 * test builds only, a loopback host. A release build never trusts loopback: any server could
 * otherwise name whatever listens on the player's machine and receive the token.
 */
export function isTrustedBroker(
  issuer: string,
  settings: Pick<BuildSettings, "serviceBaseUrl" | "buildKind"> = buildSettings,
): boolean {
  if (typeof issuer !== "string") return false;
  if (sameOrigin(issuer, settings.serviceBaseUrl)) return true;
  if (!isNonReleaseBuild(settings)) return false;
  try {
    return LOOPBACK_HOSTS.has(new URL(issuer).hostname.toLowerCase());
  } catch {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Linking

/** Names the launcher and the operating system to the server's list of sessions. */
export function sessionLabel(userAgent?: string): string {
  const agent = userAgent ?? (typeof navigator === "undefined" ? "" : navigator.userAgent ?? "");
  const style = detectTitleBarStyle(agent);
  const system = style === "mac" ? "macOS" : style === "gnome" ? "Linux" : "Windows";
  return `Vantor Launcher on ${system}`;
}

export interface LinkOptions {
  /** The transport; the shell's fetch by default. */
  fetch?: FetchLike;
}

/** Present and not empty: the start answer's values are passed on as the server sent them. */
function isGiven(value: unknown): boolean {
  return value !== undefined && value !== null && value !== "";
}

function endpoint(path: string, base: string): string | null {
  try {
    return serviceUrl(path, base);
  } catch {
    return null;
  }
}

const JSON_HEADERS = { "content-type": "application/json" };

/** Links the launcher to a server and answers its new session token (also stored). */
export async function linkServer(origin: string, options: LinkOptions = {}): Promise<string> {
  if (!isDesktopShell()) {
    throw new VantorLinkError("not-desktop", "Linking is only available in the desktop app.");
  }
  const fetchFn = options.fetch ?? shellFetch;
  const unreachable = () => new VantorLinkError("failed", "Couldn’t reach this server to sign in.");

  // 1. The server's start: which broker, and the values the broker and the server expect back.
  const startUrl = endpoint("/auth/launcher/start", origin);
  if (startUrl === null) throw unreachable();
  let start: unknown;
  try {
    const response = await fetchFn(startUrl, { method: "GET" });
    if (response.status === 503) {
      discardBody(response);
      throw new VantorLinkError("unconfigured", "This server hasn’t set up Minecraft sign-in yet.");
    }
    if (!response.ok) {
      discardBody(response);
      throw new VantorLinkError("failed", `Couldn’t reach this server (responded ${response.status}).`);
    }
    start = await identityJson(response, startUrl);
  } catch (error) {
    if (error instanceof VantorLinkError) throw error;
    throw unreachable();
  }
  const fields = isRecord(start) ? start : {};
  const issuer = nonEmptyText(fields.issuer);
  if (issuer === null || !isGiven(fields.clientId) || !isGiven(fields.nonce) || !isGiven(fields.attempt)) {
    throw new VantorLinkError("failed", "This server returned an invalid sign-in response.");
  }
  if (!isTrustedBroker(issuer)) {
    console.warn(`${LOG_PREFIX} linking stopped: the server names an untrusted sign-in broker`);
    throw new VantorLinkError("untrusted-broker", "This server uses a sign-in broker the launcher doesn’t trust.");
  }

  // 2. The player's Microsoft token, to the trusted broker only, for an identity assertion.
  const microsoftToken = await acquireMicrosoftToken();
  if (!microsoftToken) {
    throw new VantorLinkError("not-signed-in", "Sign in with Microsoft in the launcher first.");
  }
  const brokerUnreachable = () => new VantorLinkError("failed", "Couldn’t reach the sign-in broker.");
  const assertUrl = endpoint("/api/auth/vantor/launcher/assert", issuer);
  if (assertUrl === null) throw brokerUnreachable();
  let assertion: string | null;
  try {
    const response = await fetchFn(assertUrl, {
      method: "POST",
      headers: JSON_HEADERS,
      body: JSON.stringify({
        client_id: fields.clientId,
        nonce: fields.nonce,
        microsoft_access_token: microsoftToken,
      }),
    });
    if (!response.ok) {
      discardBody(response);
      throw new VantorLinkError("unverified", "Couldn’t verify your Minecraft account. Try signing in again.");
    }
    const answer = await identityJson(response, assertUrl);
    assertion = isRecord(answer) ? nonEmptyText(answer.identity_assertion) : null;
  } catch (error) {
    if (error instanceof VantorLinkError) throw error;
    throw brokerUnreachable();
  }
  if (assertion === null) throw new VantorLinkError("unverified", "Identity verification returned nothing.");

  // 3. The assertion to the server, for a session token.
  const sessionUrl = endpoint("/auth/launcher/session", origin);
  let response: Response;
  try {
    if (sessionUrl === null) throw new TypeError("no session address");
    response = await fetchFn(sessionUrl, {
      method: "POST",
      headers: JSON_HEADERS,
      body: JSON.stringify({ assertion, attempt: fields.attempt, label: sessionLabel() }),
    });
  } catch {
    throw new VantorLinkError("failed", "Couldn’t reach this server to finish signing in.");
  }
  // An answer that is not JSON is decided below like an empty one.
  const parsed = await jsonOrNull(response);
  const body: JsonRecord = isRecord(parsed) ? parsed : {};
  const sessionToken = nonEmptyText(body.sessionToken);
  if (response.ok && sessionToken !== null) {
    await setSessionToken(origin, sessionToken);
    console.info(`${LOG_PREFIX} server linked`);
    return sessionToken;
  }
  const joinUrl = typeof body.joinUrl === "string" ? body.joinUrl : null;
  switch (body.status) {
    case "pending":
      throw new VantorLinkError("pending", "Your membership is waiting for an admin to approve it.", joinUrl);
    case "revoked":
      throw new VantorLinkError("revoked", "Your access to this server was revoked.", joinUrl);
    case "no-account":
      throw new VantorLinkError(
        "no-account",
        "You’re not a member of this server yet. Join it on the web, then try again.",
        joinUrl,
      );
    default:
      throw new VantorLinkError("failed", "Couldn’t sign in to this server.");
  }
}

export interface EnsureSessionOptions extends LinkOptions {
  /** Drop the known token and link anew (after the server refused it). */
  forceRelink?: boolean;
}

/** A session token for the origin: the known one, or a new link. */
export async function ensureSessionToken(origin: string, options: EnsureSessionOptions = {}): Promise<string> {
  const { forceRelink = false, ...linkOptions } = options;
  if (forceRelink) {
    await clearSessionToken(origin);
    return linkServer(origin, linkOptions);
  }
  const known = await getSessionToken(origin);
  if (known !== null) return known;
  return linkServer(origin, linkOptions);
}
