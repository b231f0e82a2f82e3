// Loadout manifests from servers: their hash, fetching one with the session token (re-linking once
// when refused), the play lookup of directory servers and the vanilla loadouts the launcher builds
// for servers that publish none. What a manifest is and the checks it must pass are the loadout
// vocabulary's (`../loadout/loadoutManifest`).

import { validateLoadoutManifest, type LoadoutManifest } from "../loadout/loadoutManifest";
import { isReleaseVersion } from "../loadout/releaseVersion";
import { formatServerAddress, parseServerAddress } from "../loadout/serverAddress";
import { isDesktopShell } from "../shell/bridge";
import { abortError, boundedJson, discardBody, shellFetch, type FetchLike } from "../shell/http";
import { isRecord, textOf } from "../shell/jsonReaders";
import type { ModEntry } from "../shell/modEntry";
import { keptForPageLife } from "../shell/pageLife";
import type { DirectoryEntry } from "./directory";
import { ensureSessionToken, getSessionToken } from "./session";

/** One loadout of one server. */
export interface ManifestTarget {
  vantorOrigin: string;
  loadoutId: string;
}

/** The answer of a server's play lookup. */
export interface LoadoutSummary {
  loadoutId: string;
  name: string;
  summary: string | null;
  loader: string;
  mcVersion: string;
  launchable: boolean;
  shared: boolean;
}

export type PlayAvailability =
  | { status: "play"; target: LoadoutSummary }
  | { status: "web"; reason: "unsupported" | "unavailable" };

/** What the hash of a loadout is computed over. */
export interface ManifestHashInput {
  type: string;
  loader?: string;
  mcVersion: string;
  loaderVersion: string;
  mods: readonly Pick<ModEntry, "slug" | "versionId" | "sha512">[];
}

/** The fields of a directory entry that vanilla loadouts are built from. */
export type VanillaSource = Pick<DirectoryEntry, "id" | "name" | "vibe" | "publicUrl" | "mcVersion" | "mcAddress">;

export const playLookupTimeoutMs = 6_000;

// ---------------------------------------------------------------------------------------------
// Hash

/** cyrb53 over the text's UTF-16 code units: a 53-bit number. */
export function cyrb53(text: string, seed = 0): number {
  let h1 = 0xdeadbeef ^ seed;
  let h2 = 0x41c6ce57 ^ seed;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507);
  h1 ^= Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507);
  h2 ^= Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return 4294967296 * (2097151 & h2) + (h1 >>> 0);
}

/** The hash of a loadout, in base 36. Only locally built loadouts are hashed by the launcher. */
export function manifestHash(input: ManifestHashInput): string {
  const mods = [...input.mods]
    .sort((a, b) => a.slug.localeCompare(b.slug))
    .map((mod) => `${mod.slug.toLowerCase()}@${mod.versionId}:${mod.sha512}`)
    .join(",");
  const text = [input.type, input.loader ?? "", input.mcVersion, input.loaderVersion, mods].join("|");
  return cyrb53(text).toString(36);
}

// ---------------------------------------------------------------------------------------------
// Locally built manifests

/** The absolute address of a loadout's manifest. Throws when the origin is not an address. */
export function manifestUrl(target: ManifestTarget): string {
  return new URL(`/i/${encodeURIComponent(target.loadoutId)}/manifest.json`, target.vantorOrigin).toString();
}

function manifestKey(target: ManifestTarget): string | null {
  try {
    return manifestUrl(target);
  } catch {
    return null;
  }
}

const localManifests = new Map<string, LoadoutManifest>();
keptForPageLife(() => localManifests.clear());

/**
 * The manifests the page built itself, by manifest address. It only grows: a vanilla loadout
 * stays answerable from memory for the page's life.
 */
export const localManifestCache: ReadonlyMap<string, LoadoutManifest> = localManifests;

function copyManifest(manifest: LoadoutManifest): LoadoutManifest {
  return { ...manifest, mods: manifest.mods.map((mod) => ({ ...mod })) };
}

/** Remembers a locally built manifest; a target without a valid origin is not remembered. */
export function rememberLocalManifest(target: ManifestTarget, manifest: LoadoutManifest): void {
  const key = manifestKey(target);
  if (key !== null) localManifests.set(key, copyManifest(manifest));
}

/** The locally built manifest of a target, or null. Callers get their own copy. */
export function localManifest(target: ManifestTarget): LoadoutManifest | null {
  const key = manifestKey(target);
  return key === null ? null : localManifestAt(key);
}

/** The locally built manifest whose address is exactly `url` (as `manifestUrl` forms it), or null; a copy. */
export function localManifestAt(url: string): LoadoutManifest | null {
  const manifest = localManifests.get(url);
  return manifest ? copyManifest(manifest) : null;
}

// ---------------------------------------------------------------------------------------------
// Fetching

/** The largest loadout manifest read: hundreds of mods take a few hundred KiB. */
export const MANIFEST_MAX_BYTES = 4 * 1024 * 1024;
/** The largest play lookup answer read: a handful of short fields. */
export const PLAY_LOOKUP_MAX_BYTES = 1024 * 1024;

export interface ManifestFetchOptions {
  /** The transport; the shell's fetch by default (the browser's outside the shell). */
  fetch?: FetchLike;
}

/**
 * A loadout's manifest, validated. Inside the shell the request carries the server's session
 * token, and a refusal (401 or 403) links again once; linking errors reach the caller unchanged.
 */
export async function fetchLoadoutManifest(
  target: ManifestTarget,
  signal?: AbortSignal,
  options: ManifestFetchOptions = {},
): Promise<LoadoutManifest> {
  const local = localManifest(target);
  if (local) return local;

  const fetchFn = options.fetch ?? shellFetch;
  const url = manifestUrl(target);
  const request = (token: string | null) =>
    fetchFn(url, {
      method: "GET",
      signal,
      headers: token ? { Authorization: `Bearer ${token}` } : {},
      maxBody: MANIFEST_MAX_BYTES,
    });

  let token = isDesktopShell() ? await getSessionToken(target.vantorOrigin) : null;
  let response = await request(token);
  if ((response.status === 401 || response.status === 403) && isDesktopShell()) {
    discardBody(response);
    token = await ensureSessionToken(target.vantorOrigin, { forceRelink: token !== null, fetch: fetchFn });
    response = await request(token);
  }
  if (!response.ok) {
    discardBody(response);
    throw new Error(`Loadout manifest responded ${response.status}.`);
  }
  return validateLoadoutManifest(await boundedJson(response, MANIFEST_MAX_BYTES, url));
}

// ---------------------------------------------------------------------------------------------
// Play lookup

/** A play lookup answer, or null when a field is missing or of the wrong type. */
export function readLoadoutSummary(value: unknown): LoadoutSummary | null {
  if (!isRecord(value)) return null;
  const { loadoutId, name, summary, loader, mcVersion, launchable, shared } = value;
  if (typeof loadoutId !== "string" || loadoutId.length === 0) return null;
  if (typeof name !== "string" || typeof loader !== "string" || typeof mcVersion !== "string") return null;
  if (typeof launchable !== "boolean" || typeof shared !== "boolean") return null;
  return {
    loadoutId,
    name,
    summary: typeof summary === "string" ? summary : null,
    loader,
    mcVersion,
    launchable,
    shared,
  };
}

export interface PlayLookupOptions {
  fetch?: FetchLike;
}

/** Settles like the promise, or rejects as soon as the signal aborts. */
function untilAborted<T>(promise: Promise<T>, signal: AbortSignal): Promise<T> {
  if (signal.aborted) return Promise.reject(abortError());
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(abortError());
    signal.addEventListener("abort", onAbort, { once: true });
    promise.then(
      (value) => {
        signal.removeEventListener("abort", onAbort);
        resolve(value);
      },
      (error: unknown) => {
        signal.removeEventListener("abort", onAbort);
        reject(error);
      },
    );
  });
}

/**
 * What a directory server offers to play, from its "/api/play". Null for no address, any
 * failure, a malformed answer, after 6 seconds, or when the caller aborts; never throws.
 */
export async function lookupPlay(
  publicUrl: string | null | undefined,
  signal?: AbortSignal,
  options: PlayLookupOptions = {},
): Promise<LoadoutSummary | null> {
  if (!publicUrl) return null;
  let url: string;
  try {
    url = new URL("/api/play", publicUrl).toString();
  } catch {
    return null;
  }
  if (signal?.aborted) return null;

  const fetchFn = options.fetch ?? shellFetch;
  const controller = new AbortController();
  const onAbort = () => controller.abort();
  signal?.addEventListener("abort", onAbort, { once: true });
  const timer = setTimeout(() => controller.abort(), playLookupTimeoutMs);
  try {
    // The time-out covers the whole exchange, the body included, not only the response head.
    return await untilAborted(
      (async () => {
        const response = await fetchFn(url, { method: "GET", signal: controller.signal, maxBody: PLAY_LOOKUP_MAX_BYTES });
        if (!response.ok) {
          discardBody(response);
          return null;
        }
        return readLoadoutSummary(await boundedJson(response, PLAY_LOOKUP_MAX_BYTES, url));
      })(),
      controller.signal,
    );
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener("abort", onAbort);
  }
}

export function playAvailability(summary: LoadoutSummary | null | undefined): PlayAvailability {
  if (!summary) return { status: "web", reason: "unavailable" };
  if (summary.launchable) return { status: "play", target: summary };
  return { status: "web", reason: "unsupported" };
}

// ---------------------------------------------------------------------------------------------
// Vanilla loadouts of directory servers

/** Longest loadout id the native side accepts. */
const MAX_LOADOUT_ID_LENGTH = 128;

/**
 * The id of the vanilla loadout built for a directory server, from its public address (or its
 * id without one): "vanilla-" and the address's words joined by hyphens. An id that would be
 * longer than a loadout id may be keeps its beginning and ends in a hash of the whole, so two
 * long addresses that share their beginning still get different instances.
 */
export function vanillaLoadoutId(entry: Pick<DirectoryEntry, "id" | "publicUrl">): string {
  const publicUrl = textOf(entry.publicUrl);
  const source = (publicUrl.length > 0 ? publicUrl : textOf(entry.id)).toLowerCase();
  const words = source
    .replace(/^[a-z+.-]+:\/\//, "")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
  const id = words.length > 0 ? `vanilla-${words}` : "vanilla";
  if (id.length <= MAX_LOADOUT_ID_LENGTH) return id;
  const suffix = `-${cyrb53(words).toString(36)}`;
  const head = id.slice(0, MAX_LOADOUT_ID_LENGTH - suffix.length).replace(/-+$/, "");
  return `${head}${suffix}`;
}

/** The Minecraft version of a vanilla loadout: the lookup's when it names one, else the entry's. */
function vanillaVersion(entry: VanillaSource, summary?: LoadoutSummary | null): string {
  const fromSummary = textOf(summary?.mcVersion).trim();
  return fromSummary.length > 0 ? fromSummary : textOf(entry.mcVersion).trim();
}

/** The vanilla manifest of a directory server, or null without an explicit release version. */
export function synthesizeVanillaManifest(
  entry: VanillaSource,
  summary?: LoadoutSummary | null,
): LoadoutManifest | null {
  const mcVersion = vanillaVersion(entry, summary);
  if (mcVersion.length === 0 || !isReleaseVersion(mcVersion)) return null;
  const vibe = textOf(entry.vibe);
  const manifest: LoadoutManifest = {
    name: textOf(entry.name),
    summary: vibe.length > 0 ? vibe : null,
    mcVersion,
    loader: "vanilla",
    loaderVersion: "",
    mods: [],
    hash: manifestHash({ type: "vanilla", mcVersion, loaderVersion: "", mods: [] }),
  };
  const address = parseServerAddress(entry.mcAddress);
  if (address) manifest.serverAddress = formatServerAddress(address);
  return manifest;
}

/** The play target of a directory server's vanilla loadout, or null when none can be built. */
export function vanillaLoadoutSummary(
  entry: VanillaSource,
  summary?: LoadoutSummary | null,
): LoadoutSummary | null {
  const manifest = synthesizeVanillaManifest(entry, summary);
  if (!manifest) return null;
  return {
    loadoutId: vanillaLoadoutId(entry),
    name: manifest.name,
    summary: manifest.summary,
    mcVersion: manifest.mcVersion,
    loader: "vanilla",
    launchable: true,
    shared: true,
  };
}
