// The library: the loadouts the player has launched, with their customisations. Inside the shell
// it lives in library.json (library_read / library_write); in a plain browser under a local
// storage key. The stored array is in order of last change; views see it by last play.

import { isRecord } from "./jsonReaders";
import { type ModEntry, readModEntries } from "./modEntry";
import { sameOrigin } from "./serviceUrls";
import { createPersistedStore } from "./valueStore";

export interface LibraryEntry {
  loadoutId: string;
  /** Web origin of the server the loadout came from. */
  vantorOrigin: string;
  name: string;
  summary: string | null;
  loader: string;
  mcVersion: string;
  /** Milliseconds since the epoch; 0 when never recorded. */
  lastPlayedAt: number;
  /** Manifest hash of the loadout as last installed. */
  installedHash?: string;
  /** Mod keys of optional mods the player switched off. */
  disabledMods?: string[];
  /** Mods the player added. */
  extraMods?: ModEntry[];
  /** Mod key to "loadout" or a catalogue version id. */
  modVersionOverrides?: Record<string, string>;
}

/** What `upsertLibraryEntry` takes: an entry whose last-played time the store sets itself. */
export type LibraryEntryInput = Omit<LibraryEntry, "lastPlayedAt"> & { lastPlayedAt?: number };

export const LIBRARY_STORAGE_KEY = "vantor.launcher.library.v1";

const OVERRIDE_MEMBERS_READ = 500;
const OVERRIDE_KEY_MAX = 200;
const OVERRIDE_VALUE_MAX = 300;

function isNonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value.length > 0;
}

function readOverrides(value: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (!isRecord(value)) return out;
  // Only a bounded prefix is looked at, so a huge hand-edited file cannot stall the page.
  for (const key of Object.keys(value).slice(0, OVERRIDE_MEMBERS_READ)) {
    const choice = value[key];
    if (key.length < 1 || key.length > OVERRIDE_KEY_MAX) continue;
    if (typeof choice !== "string" || choice.length < 1 || choice.length > OVERRIDE_VALUE_MAX) continue;
    out[key] = choice;
  }
  return out;
}

function readEntry(value: unknown): LibraryEntry | null {
  if (!isRecord(value)) return null;
  const { loadoutId, vantorOrigin, name, summary, loader, mcVersion, lastPlayedAt, installedHash } = value;
  if (!isNonEmptyText(loadoutId) || !isNonEmptyText(vantorOrigin)) return null;
  const entry: LibraryEntry = {
    loadoutId,
    vantorOrigin,
    name: typeof name === "string" && name.trim().length > 0 ? name : "Server",
    summary: typeof summary === "string" ? summary : null,
    loader: typeof loader === "string" ? loader : "",
    mcVersion: typeof mcVersion === "string" ? mcVersion : "",
    lastPlayedAt: typeof lastPlayedAt === "number" && Number.isFinite(lastPlayedAt) ? lastPlayedAt : 0,
  };
  if (isNonEmptyText(installedHash)) entry.installedHash = installedHash;
  if (Array.isArray(value.disabledMods)) {
    const disabled = value.disabledMods.filter(isNonEmptyText);
    if (disabled.length > 0) entry.disabledMods = disabled;
  }
  const extra = readModEntries(value.extraMods);
  if (extra.length > 0) entry.extraMods = extra;
  const overrides = readOverrides(value.modVersionOverrides);
  if (Object.keys(overrides).length > 0) entry.modVersionOverrides = overrides;
  return entry;
}

/** The readable entries of a stored library value, in stored order. */
export function readLibraryEntries(value: unknown): LibraryEntry[] {
  return Array.isArray(value) ? value.flatMap((element) => readEntry(element) ?? []) : [];
}

const store = createPersistedStore<LibraryEntry[]>({
  storageKey: LIBRARY_STORAGE_KEY,
  readCommand: "library_read",
  writeCommand: "library_write",
  writeField: "library",
  label: "library",
  read: readLibraryEntries,
});

// The sorted view is cached per stored array: the view hook must see the same array until the
// library changes.
let sortedFor: LibraryEntry[] | null = null;
let sorted: LibraryEntry[] = [];

function byLastPlayed(): LibraryEntry[] {
  const entries = store.get();
  if (sortedFor !== entries) {
    // Array.prototype.sort is stable, so equal times keep their stored order.
    sorted = [...entries].sort((a, b) => b.lastPlayedAt - a.lastPlayedAt);
    sortedFor = entries;
  }
  return sorted;
}

/** Puts an entry in place of the old one of its loadout id, at the end of the stored array. */
function put(entry: LibraryEntry): void {
  const rest = store.get().filter((existing) => existing.loadoutId !== entry.loadoutId);
  store.save([...rest, entry]);
}

function find(loadoutId: string): LibraryEntry | undefined {
  return store.get().find((entry) => entry.loadoutId === loadoutId);
}

/** Asks library.json once per page life (inside the shell); until then the library is empty. */
export function loadLibrary(): void {
  store.load();
}

/** The stored entries in order of last change, without subscribing. */
export function currentLibrary(): LibraryEntry[] {
  return store.get();
}

/** The entries by last play, most recent first; the component renders again on every change. */
export function useLibrary(): LibraryEntry[] {
  store.use();
  return byLastPlayed();
}

export function subscribeLibrary(listener: () => void): () => void {
  return store.subscribe(listener);
}

/** The caller's customisation when it gives one (even empty), else the stored one unless empty. */
function carriedOver<T extends object>(given: T | undefined, stored: T | undefined): T | undefined {
  return given ?? (stored && Object.keys(stored).length > 0 ? stored : undefined);
}

/**
 * Records a launch of a loadout. Customisations the call leaves out are carried over from the
 * stored entry of the same loadout; the entry moves to the end and its time becomes now.
 */
export function upsertLibraryEntry(input: LibraryEntryInput): void {
  const previous = find(input.loadoutId);
  // Only the record's own fields are kept, so a caller's wider object never leaks into the file.
  const entry: LibraryEntry = {
    loadoutId: input.loadoutId,
    vantorOrigin: input.vantorOrigin,
    name: input.name,
    summary: input.summary,
    loader: input.loader,
    mcVersion: input.mcVersion,
    lastPlayedAt: Date.now(),
  };
  if (input.installedHash !== undefined) entry.installedHash = input.installedHash;
  const disabledMods = carriedOver(input.disabledMods, previous?.disabledMods);
  if (disabledMods !== undefined) entry.disabledMods = disabledMods;
  const extraMods = carriedOver(input.extraMods, previous?.extraMods);
  if (extraMods !== undefined) entry.extraMods = extraMods;
  const overrides = carriedOver(input.modVersionOverrides, previous?.modVersionOverrides);
  if (overrides !== undefined) entry.modVersionOverrides = overrides;
  put(entry);
}

export function disabledModsOf(loadoutId: string): string[] {
  return find(loadoutId)?.disabledMods ?? [];
}

export function extraModsOf(loadoutId: string): ModEntry[] {
  return find(loadoutId)?.extraMods ?? [];
}

export function modVersionOverridesOf(loadoutId: string): Record<string, string> {
  return find(loadoutId)?.modVersionOverrides ?? {};
}

/** Stores the switched-off mod keys of an existing entry, without empty texts or repeats. */
export function setDisabledMods(loadoutId: string, keys: readonly string[]): void {
  const entry = find(loadoutId);
  if (!entry) return;
  const unique = [...new Set(keys.filter((key) => key.length > 0))];
  put({ ...entry, disabledMods: unique });
}

/** Stores the player's added mods of an existing entry, unchanged. */
export function setExtraMods(loadoutId: string, mods: readonly ModEntry[]): void {
  const entry = find(loadoutId);
  if (!entry) return;
  put({ ...entry, extraMods: [...mods] });
}

/**
 * Sets (a non-empty value of at most 300 characters) or deletes (empty or missing) the version
 * choice of one mod of an existing entry. A longer value is ignored, but the entry is still
 * stored again.
 */
export function setModVersionOverride(loadoutId: string, key: string, value?: string | null): void {
  const entry = find(loadoutId);
  if (!entry || key.length < 1 || key.length > OVERRIDE_KEY_MAX) return;
  const overrides = { ...(entry.modVersionOverrides ?? {}) };
  if (value == null || value.length === 0) delete overrides[key];
  else if (value.length <= OVERRIDE_VALUE_MAX) overrides[key] = value;
  const next: LibraryEntry = { ...entry, modVersionOverrides: overrides };
  if (Object.keys(overrides).length === 0) delete next.modVersionOverrides;
  put(next);
}

export function removeLibraryEntry(loadoutId: string): void {
  const entries = store.get();
  const rest = entries.filter((entry) => entry.loadoutId !== loadoutId);
  if (rest.length === entries.length) return;
  store.save(rest);
}

/**
 * Empties the library without writing library.json: it is used right after all data was
 * removed, when the file is already gone.
 */
export function clearLibrary(): void {
  store.clear();
}

/** The first library entry of the directory entry's server, or null. */
/**
 * The library entry that holds `loadoutId` for a server other than `vantorOrigin`, or null. One
 * loadout id is one instance folder and one set of the player's changes, so a second server that
 * publishes the same id must not take them over. Origins that differ only in letter case or a
 * spelled-out default port are one server.
 */
export function entryOfAnotherServer(
  library: readonly LibraryEntry[],
  loadoutId: string,
  vantorOrigin: string,
): LibraryEntry | null {
  const held = library.find((entry) => entry.loadoutId === loadoutId);
  if (!held || held.vantorOrigin === vantorOrigin || sameOrigin(held.vantorOrigin, vantorOrigin)) return null;
  return held;
}

export function libraryEntryForDirectory(
  directoryEntry: { publicUrl: string },
  library: readonly LibraryEntry[],
): LibraryEntry | null {
  return library.find((entry) => sameOrigin(entry.vantorOrigin, directoryEntry.publicUrl)) ?? null;
}

/** The first directory entry of the library entry's server, or null. */
export function directoryEntryForLibrary<T extends { publicUrl: string }>(
  entry: Pick<LibraryEntry, "vantorOrigin">,
  entries: readonly T[],
): T | null {
  return entries.find((candidate) => sameOrigin(candidate.publicUrl, entry.vantorOrigin)) ?? null;
}
