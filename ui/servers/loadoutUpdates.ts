// Whether a server changed the loadout a player installed: the installed hash against the hash
// of the server's current manifest, fetched once per server and loadout for the page's life.

import { useEffect, useState } from "react";
import type { LoadoutManifest } from "../loadout/loadoutManifest";
import type { LibraryEntry } from "../shell/libraryStore";
import { afterPaint } from "../shell/afterPaint";
import { keptForPageLife } from "../shell/pageLife";
import { fetchLoadoutManifest, type ManifestTarget } from "./manifest";

export type UpdateStatus = "unknown" | "in-sync" | "update-available";

/** "unknown" when either hash is missing or empty, "in-sync" when they are equal. */
export function updateStatus(installedHash: string | null | undefined, manifestHash: string | null | undefined): UpdateStatus {
  if (!installedHash || !manifestHash) return "unknown";
  return installedHash === manifestHash ? "in-sync" : "update-available";
}

const hashes = new Map<string, string | null>();
keptForPageLife(() => hashes.clear());

/**
 * Manifest hashes by server origin and loadout id (see `manifestHashKey`); null when the
 * manifest had no hash or could not be fetched. It lives as long as the page and is never
 * cleared, so a failing server is not asked again either.
 */
export const manifestHashCache: ReadonlyMap<string, string | null> = hashes;

export function manifestHashKey(target: ManifestTarget): string {
  return `${target.vantorOrigin}\u0000${target.loadoutId}`;
}

export type UpdateCheckEntry = Pick<LibraryEntry, "loadoutId" | "vantorOrigin" | "installedHash">;

/** Loadout id to update status, for the entries that have an installed hash. */
export type LoadoutUpdates = ReadonlyMap<string, UpdateStatus>;

export interface LoadoutUpdateOptions {
  fetchManifest?: (target: ManifestTarget, signal: AbortSignal) => Promise<LoadoutManifest>;
  /** Whether the manifests are fetched yet; the cached statuses show regardless (default true). */
  start?: boolean;
  /**
   * What each fetch after the first waits for (default: the next painted frame), so the fetches
   * come in slices between frames; nothing to wait for when it answers no promise.
   */
  pace?: () => Promise<void> | void;
}

function cachedStatuses(entries: readonly UpdateCheckEntry[]): Map<string, UpdateStatus> {
  const statuses = new Map<string, UpdateStatus>();
  for (const entry of entries) {
    const key = manifestHashKey(entry);
    if (entry.installedHash && hashes.has(key)) statuses.set(entry.loadoutId, updateStatus(entry.installedHash, hashes.get(key)));
  }
  return statuses;
}

function sameStatuses(a: LoadoutUpdates, b: LoadoutUpdates): boolean {
  return a.size === b.size && [...a].every(([loadoutId, status]) => b.get(loadoutId) === status);
}

/**
 * The update status of each entry with an installed hash: at once for the servers already
 * checked, then one manifest request at a time for the rest. A new list or unmounting stops the
 * sequence and aborts the request in flight; an aborted request is not remembered.
 */
export function useLoadoutUpdates(entries: readonly UpdateCheckEntry[], options: LoadoutUpdateOptions = {}): LoadoutUpdates {
  const fetchManifest = options.fetchManifest ?? fetchLoadoutManifest;
  const pace = options.pace ?? afterPaint;
  const start = options.start ?? true;
  const [statuses, setStatuses] = useState<LoadoutUpdates>(() => cachedStatuses(entries));
  const key = entries.map((entry) => `${entry.loadoutId}:${entry.installedHash ?? ""}`).join(",");

  useEffect(() => {
    const controller = new AbortController();
    const { signal } = controller;
    const known = cachedStatuses(entries);
    setStatuses((previous) => (sameStatuses(previous, known) ? previous : known));
    if (!start) return;
    void (async () => {
      let fetched = 0;
      for (const entry of entries) {
        const cacheKey = manifestHashKey(entry);
        if (!entry.installedHash || hashes.has(cacheKey)) continue;
        const pause = fetched > 0 ? pace() : undefined;
        fetched += 1;
        if (pause) {
          await pause;
          if (signal.aborted) return;
          // Another screen may have checked it meanwhile.
          if (hashes.has(cacheKey)) {
            const cached = updateStatus(entry.installedHash, hashes.get(cacheKey));
            setStatuses((previous) => new Map(previous).set(entry.loadoutId, cached));
            continue;
          }
        }
        let hash: string | null = null;
        try {
          hash = (await fetchManifest(entry, signal)).hash || null;
        } catch {
          hash = null;
        }
        if (signal.aborted) return;
        hashes.set(cacheKey, hash);
        const status = updateStatus(entry.installedHash, hash);
        setStatuses((previous) => new Map(previous).set(entry.loadoutId, status));
      }
    })();
    return () => controller.abort();
    // The entries are read through their joined key (id and installed hash): a caller's new
    // array with the same pairs must not start the checks again.
  }, [key, start]);

  return statuses;
}
