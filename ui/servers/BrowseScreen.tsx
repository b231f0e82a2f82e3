// The browse screen: the Meridia directory on a globe beside a filtered list, and the preview of
// the server the player picks, from which it can be installed and played.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
  DropdownMenuTrigger,
} from "../kit/DropdownMenu";
import { focusOnMount } from "../kit/focusOnMount";
import { Icons } from "../kit/icons";
import { serverColour } from "../kit/tileColors";
import { libraryEntryForDirectory, type LibraryEntry } from "../shell/libraryStore";
import { failureWords } from "../shell/networkFailure";
import { FailureText } from "../kit/FailureText";
import type { PlayActivity } from "./PlayFace";
import {
  directorySorts,
  filterDirectory,
  initialDirectoryFilters,
  initialDirectorySort,
  listedRegions,
  regionLabel,
  sizeBuckets,
  sortDirectory,
  type DirectoryEntry,
  type DirectoryFilters,
  type DirectoryNode,
  type DirectorySource,
} from "./directory";
import { ServerGlobe, type ServerGlobeHandle } from "./globe/ServerGlobe";
import { escapeClearsSelection, previewedServer } from "./browseSelection";
import { DirectoryStatus } from "./DirectoryStatus";
import { ServerPreview } from "./ServerPreview";
import { useServerPreview, type PlayLookup, type PlayRequest } from "./serverPreviewState";
import { playersText } from "./serverText";

export interface BrowseScreenProps {
  vantors: readonly DirectoryEntry[];
  nodes: readonly DirectoryNode[];
  source: DirectorySource;
  /** The directory's last failure, while it is offline. */
  error?: unknown;
  onRetry: () => void;
  /** The library, most recently played first. */
  library: readonly LibraryEntry[];
  onPlay: (request: PlayRequest) => void;
  /** What each loadout is doing now: an install under way or a game running. */
  activity?: (loadoutId: string, vantorOrigin: string) => PlayActivity;
  /** The play lookup; the server's own "/api/play" unless a test gives one. */
  lookup?: PlayLookup;
}

const BROWSE_GLOBE_HEIGHT = 520;
const SKELETON_ROWS = 7;

interface Choice {
  id: string;
  label: string;
}

function Choices({ name, value, choices, onChange }: { name: string; value: string; choices: readonly Choice[]; onChange: (id: string) => void }) {
  const current = choices.find((choice) => choice.id === value)?.label ?? "";
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <button type="button" className="btn sm br-select" aria-label={`${name}: ${current}`}>
          <span className="br-select-name">{name}</span>
          <span className="br-select-value">{current}</span>
          <Icons.chevron />
        </button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="start" className="br-menu">
        <DropdownMenuRadioGroup value={value} onValueChange={onChange}>
          {choices.map((choice) => (
            <DropdownMenuRadioItem key={choice.id} value={choice.id}>
              {choice.label}
            </DropdownMenuRadioItem>
          ))}
        </DropdownMenuRadioGroup>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

function SkeletonRows() {
  return (
    <div className="br-results" aria-busy="true">
      {Array.from({ length: SKELETON_ROWS }, (_, index) => (
        <div key={index} className="skel-row">
          <i className="skel-dot" />
          <i className="skel-line" />
          <i className="skel-pill" />
        </div>
      ))}
    </div>
  );
}

function ResultRow({ entry, selected, onSelect }: { entry: DirectoryEntry; selected: boolean; onSelect: (entry: DirectoryEntry) => void }) {
  return (
    <button
      type="button"
      className={selected ? "br-result on" : "br-result"}
      aria-pressed={selected}
      data-server={entry.id}
      onClick={() => onSelect(entry)}
    >
      <i className="br-dot" style={{ background: serverColour(entry.color) }} />
      <span className="br-text">
        <span className="br-name">{entry.name}</span>
        <span className="br-vibe">{entry.vibe}</span>
      </span>
      <span className="online tnum">
        <i className={entry.isOnline === false ? "dot" : "dot on"} />
        {playersText(entry)}
      </span>
    </button>
  );
}

/** Why the list is empty: the directory could not be read, the search or a filter hides every server, or none is listed. */
function EmptyList({ source, error, narrowed, onRetry }: { source: DirectorySource; error: unknown; narrowed: boolean; onRetry: () => void }) {
  if (source === "offline") {
    const words = failureWords(error, { sentence: "Meridia is unreachable, so no servers can be listed right now." });
    return (
      <div className="br-empty is-offline" role="status">
        <b>Directory offline</b>
        <p>
          <FailureText lead={words.lead} detail={words.detail} />
        </p>
        <button type="button" className="btn sm" onClick={onRetry}>
          <Icons.refresh />
          Retry
        </button>
      </div>
    );
  }
  return narrowed ? (
    <div className="br-empty">
      <b>No servers match.</b>
      <p>No vantors are listed on the Meridia yet, or your search is too narrow.</p>
    </div>
  ) : (
    <div className="br-empty">
      <b>No servers yet.</b>
      <p>No vantors are listed on the Meridia yet.</p>
    </div>
  );
}

function isNarrowed(filters: DirectoryFilters): boolean {
  return (
    filters.query.trim() !== "" || filters.region !== initialDirectoryFilters.region || filters.size !== initialDirectoryFilters.size
  );
}

export function BrowseScreen({ vantors, nodes, source, error, onRetry, library, onPlay, activity, lookup }: BrowseScreenProps) {
  const [filters, setFilters] = useState<DirectoryFilters>(initialDirectoryFilters);
  const [sort, setSort] = useState<string>(initialDirectorySort);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const globe = useRef<ServerGlobeHandle>(null);
  // Keyboard focus follows the player's own choices: into the preview a pick opens, and back to
  // the row it came from when the preview closes (not when the filters hide or show it).
  const focusPreview = useRef(false);
  const returnFocusTo = useRef<string | null>(null);
  const side = useRef<HTMLElement>(null);

  const shown = useMemo(() => sortDirectory(filterDirectory(vantors, filters), sort), [vantors, filters, sort]);
  const previewed = previewedServer(selectedId, shown);
  const libraryMatch = useMemo(() => (previewed ? libraryEntryForDirectory(previewed, library) : null), [previewed, library]);
  const preview = useServerPreview(previewed, libraryMatch, lookup);

  const regions = useMemo<Choice[]>(
    () => [{ id: "any", label: "All regions" }, ...listedRegions(vantors).map((id) => ({ id, label: regionLabel(id) }))],
    [vantors],
  );

  const select = useCallback((entry: DirectoryEntry) => {
    setSelectedId(entry.id);
    focusPreview.current = true;
    if (entry.lat !== null && entry.lon !== null) globe.current?.cameraEaseTo(entry.lat, entry.lon);
  }, []);
  // The globe shows every listed server; a marker that the filters hide is still selectable.
  const selectById = useCallback(
    (id: string) => {
      const entry = vantors.find((candidate) => candidate.id === id);
      if (entry) select(entry);
    },
    [vantors, select],
  );
  const selected = useRef(selectedId);
  selected.current = selectedId;
  const clearSelection = useCallback(() => {
    returnFocusTo.current = selected.current;
    setSelectedId(null);
  }, []);

  useEffect(() => {
    if (selectedId === null) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || !escapeClearsSelection(event.target)) return;
      clearSelection();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [selectedId, clearSelection]);

  const previewedId = previewed?.id ?? null;
  useEffect(() => {
    const column = side.current;
    if (previewedId !== null && focusPreview.current) {
      column?.querySelector<HTMLElement>(".bd-back")?.focus();
    } else if (previewedId === null && returnFocusTo.current !== null) {
      const id = returnFocusTo.current;
      [...(column?.querySelectorAll<HTMLElement>("[data-server]") ?? [])].find((row) => row.dataset.server === id)?.focus();
    }
    focusPreview.current = false;
    returnFocusTo.current = null;
  }, [previewedId]);

  const setFilter = (patch: Partial<DirectoryFilters>) => setFilters((current) => ({ ...current, ...patch }));

  return (
    <div className="browse">
      <header className="page-head">
        <h1 tabIndex={-1} ref={focusOnMount}>
          Browse servers
        </h1>
        <DirectoryStatus source={source} onRetry={onRetry} />
        <label className="field br-search">
          <Icons.search />
          <input
            type="text"
            value={filters.query}
            placeholder="Search servers"
            aria-label="Search servers"
            onChange={(event) => setFilter({ query: event.target.value })}
          />
        </label>
      </header>
      <div className="br-body">
        <section className="bg-panel" aria-label="Server globe">
          <div className="gh-grid" />
          <i className="bg-corner bg-corner-l" />
          <i className="bg-corner bg-corner-r" />
          <ServerGlobe
            ref={globe}
            vantors={vantors}
            nodes={nodes}
            highlightId={previewed?.id ?? null}
            height={BROWSE_GLOBE_HEIGHT}
            spin={false}
            onSelectVantor={selectById}
          />
          <div className="bg-hint">
            <span>
              <Icons.compass />
              Drag to spin
            </span>
            <span className="tnum">
              {shown.length} {shown.length === 1 ? "server" : "servers"}
            </span>
          </div>
        </section>
        <aside className="br-side" ref={side}>
          {previewed && preview ? (
            <ServerPreview
              entry={previewed}
              nodes={nodes}
              libraryMatch={libraryMatch}
              preview={preview}
              onBack={clearSelection}
              onPlay={onPlay}
              activity={
                preview.status === "play" && previewed.publicUrl
                  ? (activity?.(preview.target.loadoutId, previewed.publicUrl) ?? null)
                  : null
              }
            />
          ) : (
            <>
              <div className="br-controls">
                <Choices name="Region" value={filters.region} choices={regions} onChange={(region) => setFilter({ region })} />
                <Choices name="Size" value={filters.size} choices={sizeBuckets} onChange={(size) => setFilter({ size })} />
                <Choices name="Sort" value={sort} choices={directorySorts} onChange={setSort} />
              </div>
              {source === "loading" ? (
                <SkeletonRows />
              ) : shown.length === 0 ? (
                <EmptyList source={source} error={error} narrowed={isNarrowed(filters)} onRetry={onRetry} />
              ) : (
                <div className="br-results">
                  {shown.map((entry) => (
                    <ResultRow key={entry.id} entry={entry} selected={entry.id === selectedId} onSelect={select} />
                  ))}
                </div>
              )}
            </>
          )}
        </aside>
      </div>
    </div>
  );
}
