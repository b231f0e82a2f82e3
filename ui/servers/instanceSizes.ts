// How much of the disk each installed loadout takes, read from the instance listing one loadout
// at a time so a large library never floods the native side. The listing runs off the window's
// thread, so the window stays free between reads and the next read goes out as soon as an answer
// is in: a read that waited for a frame would leave a large library "Checking…" for seconds. What
// the answers change on screen is shown in groups instead, a few times a second: a redraw of the
// screen for every answer would hold each next answer up behind it.

import { useCallback, useEffect, useState } from "react";
import type { InstanceFileEntry } from "../content/installTypes";
import { invoke, isDesktopShell } from "../shell/bridge";

/** Loadout id to bytes on disk; a missing id has not been read yet. */
export type InstanceSizes = ReadonlyMap<string, number>;

/** The bytes of a loadout's instance directory; rejects when the directory cannot be listed. */
export async function listInstanceSize(loadoutId: string): Promise<number> {
  const files = await invoke<InstanceFileEntry[]>("instance_list", { loadoutId });
  if (!Array.isArray(files)) return 0;
  return files.reduce<number>((sum, file: Partial<InstanceFileEntry> | null) => {
    const size = file?.sizeBytes;
    return typeof size === "number" && Number.isFinite(size) && size > 0 ? sum + size : sum;
  }, 0);
}

/** The bytes of a loadout's instance directory; 0 when it cannot be listed (nothing installed). */
export async function readInstanceSize(loadoutId: string): Promise<number> {
  return listInstanceSize(loadoutId).catch(() => 0);
}

export interface InstanceSizeOptions {
  /** Whether sizes are read at all; only the window shell has instances (default). */
  enabled?: boolean;
  readSize?: (loadoutId: string) => Promise<number>;
}

const NO_SIZES: InstanceSizes = new Map();
/** The sizes read are shown at most this often; the first at once. */
export const SIZES_SHOWN_EVERY_MS = 100;

/**
 * The on-disk sizes of the given loadouts, read one after the other whenever the list changes,
 * each merged in as it arrives and shown within `SIZES_SHOWN_EVERY_MS`. A new list or unmounting
 * stops the sequence and drops the answer in flight; sizes already read stay.
 */
export function useInstanceSizes(loadoutIds: readonly string[], options: InstanceSizeOptions = {}): InstanceSizes {
  const enabled = options.enabled ?? isDesktopShell();
  const readSize = options.readSize ?? readInstanceSize;
  const [sizes, setSizes] = useState<InstanceSizes>(NO_SIZES);
  const key = loadoutIds.join(",");

  useEffect(() => {
    if (!enabled) return;
    let stopped = false;
    let read: [string, number][] = [];
    let shownAt = -Infinity;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const show = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      shownAt = performance.now();
      const batch = read;
      read = [];
      setSizes((previous) => {
        let next = previous;
        for (const [loadoutId, size] of batch) {
          if (next.get(loadoutId) === size) continue;
          if (next === previous) next = new Map(previous);
          (next as Map<string, number>).set(loadoutId, size);
        }
        return next;
      });
    };
    void (async () => {
      for (const loadoutId of loadoutIds) {
        const size = await readSize(loadoutId).catch(() => 0);
        if (stopped) return;
        read.push([loadoutId, size]);
        if (timer !== null) continue;
        const wait = shownAt + SIZES_SHOWN_EVERY_MS - performance.now();
        if (wait <= 0) show();
        else timer = setTimeout(show, wait);
      }
      show();
    })();
    return () => {
      stopped = true;
      // What was read stays; only the answer in flight is dropped.
      if (read.length > 0) show();
      else if (timer !== null) clearTimeout(timer);
    };
    // The ids are read through their joined key: a caller's new array with the same ids must not
    // start the sequence again; `readSize` is read once per sequence.
  }, [key, enabled]);

  return sizes;
}

export interface InstanceSize {
  /** Bytes on disk; null while reading, and still null when the read failed. */
  size: number | null;
  /** Reads the size again (after a reinstall), showing null meanwhile. */
  reload: () => void;
}

/** One loadout's size on disk, read when the screen opens and on each reload (window shell only). */
export function useInstanceSize(loadoutId: string, options: Pick<InstanceSizeOptions, "enabled"> = {}): InstanceSize {
  const enabled = options.enabled ?? isDesktopShell();
  const [reading, setReading] = useState(0);
  const [answer, setAnswer] = useState<{ key: string; size: number } | null>(null);
  const key = `${loadoutId}\u0000${reading}`;

  useEffect(() => {
    if (!enabled) return;
    let current = true;
    listInstanceSize(loadoutId).then(
      (size) => {
        if (current) setAnswer({ key, size });
      },
      () => {},
    );
    return () => {
      current = false;
    };
    // `key` names the loadout and the reading.
  }, [key, enabled]);

  const reload = useCallback(() => setReading((count) => count + 1), []);
  return { size: answer?.key === key ? answer.size : null, reload };
}
