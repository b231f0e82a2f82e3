// The library screen ("Servers"): the loadouts the player has installed, the most recent one in
// the hero with Play, the rest as cards with their install and update state.

import { useCallback, useMemo, useRef, useState } from "react";
import { Icons } from "../kit/icons";
import { usePainted } from "../shell/afterPaint";
import { isDesktopShell } from "../shell/bridge";
import type { LibraryEntry } from "../shell/libraryStore";
import { originOf } from "../shell/serviceUrls";
import type { DirectoryEntry, DirectoryNode } from "./directory";
import { useInstanceSizes } from "./instanceSizes";
import { useLoadoutUpdates } from "./loadoutUpdates";
import { formatSize } from "../shell/formatSize";
import { ContinueHero } from "./ContinueHero";
import { LibraryCard } from "./LibraryCard";
import type { InstallInSight } from "./InstallState";
import type { PlayActivity } from "./PlayFace";
import { libraryCountLabel, matchesLibrarySearch } from "./librarySearch";
import { focusOnMount } from "../kit/focusOnMount";

export interface LibraryScreenProps {
  vantors: readonly DirectoryEntry[];
  nodes: readonly DirectoryNode[];
  /** The library, most recently played first. */
  library: readonly LibraryEntry[];
  /** What each loadout is doing now: its install under way or its game running. */
  activity?: (loadoutId: string) => PlayActivity;
  /** Installs under way, also of loadouts not in the library yet (a first install). */
  installs?: readonly InstallInSight[];
  onPlay: (entry: LibraryEntry) => void;
  onOpen: (entry: LibraryEntry) => void;
  onBrowse: () => void;
}

/**
 * Each entry's server in the directory: the first listed server of the same origin. The
 * directory's origins are parsed once, not once per pair, so a large library stays quick.
 */
function directoryMatches(library: readonly LibraryEntry[], vantors: readonly DirectoryEntry[]): Map<string, DirectoryEntry> {
  const byOrigin = new Map<string, DirectoryEntry>();
  for (const vantor of vantors) {
    const origin = originOf(vantor.publicUrl);
    if (origin !== null && !byOrigin.has(origin)) byOrigin.set(origin, vantor);
  }
  const matches = new Map<string, DirectoryEntry>();
  if (byOrigin.size === 0) return matches;
  for (const entry of library) {
    const origin = originOf(entry.vantorOrigin);
    const match = origin === null ? undefined : byOrigin.get(origin);
    if (match) matches.set(entry.loadoutId, match);
  }
  return matches;
}

/** The same function for the component's whole life, always calling the newest `callback`. */
function useSteadyCallback<A extends unknown[]>(callback: (...args: A) => void): (...args: A) => void {
  const latest = useRef(callback);
  latest.current = callback;
  return useCallback((...args: A) => latest.current(...args), []);
}

const idle = (): PlayActivity => null;
const NO_INSTALLS: readonly InstallInSight[] = [];

/** A first install, shown in the library until its run has recorded the real entry. */
function installingEntry(install: InstallInSight): LibraryEntry {
  return {
    loadoutId: install.loadoutId,
    vantorOrigin: install.vantorOrigin,
    name: install.name,
    summary: null,
    loader: "",
    mcVersion: "",
    lastPlayedAt: 0,
  };
}

/** The library with the first installs under way in front of it, newest last started first. */
function useShownLibrary(library: readonly LibraryEntry[], installs: readonly InstallInSight[]) {
  // Rebuilt only when an install starts, ends or learns its name, not on every progress report.
  const key = installs.map((install) => `${install.loadoutId}\u0000${install.vantorOrigin}\u0000${install.name}`).join("\n");
  return useMemo(() => {
    const known = new Set(library.map((entry) => entry.loadoutId));
    const first = installs.filter((install) => !known.has(install.loadoutId)).map(installingEntry).reverse();
    return { all: first.length > 0 ? [...first, ...library] : library, firstInstalls: new Set(first.map((entry) => entry.loadoutId)) };
    // `installs` is read through `key`: its progress does not change the list.
  }, [library, key]);
}

export function LibraryScreen({
  vantors,
  nodes,
  library: stored,
  activity = idle,
  installs = NO_INSTALLS,
  onPlay,
  onOpen,
  onBrowse,
}: LibraryScreenProps) {
  const [query, setQuery] = useState("");
  const { all: library, firstInstalls } = useShownLibrary(stored, installs);
  const play = useSteadyCallback(onPlay);
  // A first install has no server page yet: its card leads back to its launching screen.
  const open = useSteadyCallback((entry: LibraryEntry) => (firstInstalls.has(entry.loadoutId) ? onPlay(entry) : onOpen(entry)));
  const progress = (loadoutId: string) => installs.find((install) => install.loadoutId === loadoutId)?.progress ?? null;

  // What is not on screen yet (sizes, update checks, the globe's frames) waits until the library
  // has been painted, so the screen and the first clicks on it come first.
  const painted = usePainted();
  const inShell = isDesktopShell();
  const loadoutIds = useMemo(() => stored.map((entry) => entry.loadoutId), [stored]);
  const sizes = useInstanceSizes(loadoutIds, { enabled: inShell && painted });
  const updates = useLoadoutUpdates(library, { start: painted });
  const matches = useMemo(() => directoryMatches(library, vantors), [library, vantors]);
  // One clock reading per library, so typing a search does not redraw every card.
  const now = useMemo(() => Date.now(), [library]);

  const recent = library[0] ?? null;
  const shown = useMemo(() => library.filter((entry) => matchesLibrarySearch(entry, query)), [library, query]);
  let onDisk = 0;
  for (const loadoutId of loadoutIds) onDisk += sizes.get(loadoutId) ?? 0;
  const trimmed = query.trim();

  return (
    <div className="content-scroll lib">
      <header className="page-head">
        <h1 tabIndex={-1} ref={focusOnMount}>
          Servers
        </h1>
        <div className="lib-head-end">
          {onDisk > 0 ? <span className="lib-disk tele">{formatSize(onDisk)} on disk</span> : null}
          <label className="field lib-search">
            <Icons.search />
            <input
              type="text"
              value={query}
              placeholder="Search your servers"
              aria-label="Search your servers"
              onChange={(event) => setQuery(event.target.value)}
            />
          </label>
        </div>
      </header>

      <ContinueHero
        recent={recent}
        match={recent ? (matches.get(recent.loadoutId) ?? null) : null}
        vantors={vantors}
        nodes={nodes}
        activity={recent ? activity(recent.loadoutId) : null}
        globe={painted}
        onPlay={play}
        onBrowse={onBrowse}
      />

      <div className="grid-label">
        <span>Your servers</span>
        <span className="grid-count tnum">{libraryCountLabel(shown.length, library.length, query)}</span>
      </div>

      {library.length === 0 ? (
        <div className="lib-empty">
          <p>No servers yet. Browse the directory or open a server's Play link to set one up.</p>
          <button type="button" className="btn btn-primary" onClick={onBrowse}>
            <Icons.compass />
            Browse servers
          </button>
        </div>
      ) : shown.length === 0 ? (
        <div className="lib-empty">
          <p>No servers match “{trimmed}”.</p>
        </div>
      ) : (
        <div className="lib-grid">
          {shown.map((entry) => (
            <LibraryCard
              key={entry.loadoutId}
              entry={entry}
              match={matches.get(entry.loadoutId) ?? null}
              size={sizes.get(entry.loadoutId)}
              update={updates.get(entry.loadoutId)}
              showInstallState={inShell}
              activity={activity(entry.loadoutId)}
              installing={progress(entry.loadoutId)}
              now={now}
              onOpen={open}
              onPlay={play}
            />
          ))}
        </div>
      )}
    </div>
  );
}
