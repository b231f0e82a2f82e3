// One installed loadout in the library grid. The whole card opens the server's page in the
// launcher; its round button plays at once.

import { memo, type KeyboardEvent } from "react";
import { capitalize } from "../content/providerBuilds";
import { Icons } from "../kit/icons";
import type { LibraryEntry } from "../shell/libraryStore";
import { regionLabel, type DirectoryEntry } from "./directory";
import type { UpdateStatus } from "./loadoutUpdates";
import { ServerTile } from "./ServerTile";
import { displayHost, monogram, playersText, relativeTime } from "./serverText";
import { hexColour, tileColors } from "../kit/tileColors";
import { InstallState } from "./InstallState";
import { activityLabel, PlayIcon, type PlayActivity } from "./PlayFace";

/** The tile colours of an entry: its server's own colour when the directory lists it. */
export function libraryTileTones(entry: Pick<LibraryEntry, "loadoutId">, match: Pick<DirectoryEntry, "color"> | null): [string, string] {
  // A listed server without a (hex) colour would leave the tile blank, or put another text into
  // a style; it falls back like an unlisted one.
  const colour = match ? hexColour(match.color) : null;
  if (colour === null) return tileColors(entry.loadoutId);
  return [colour, `color-mix(in oklab, ${colour} 52%, var(--bg-field))`];
}

export interface LibraryCardProps {
  entry: LibraryEntry;
  /** The entry's server in the directory, when listed. */
  match: DirectoryEntry | null;
  /** Bytes on disk; undefined while not read. */
  size: number | undefined;
  update: UpdateStatus | undefined;
  /** Only the window shell knows what is installed. */
  showInstallState: boolean;
  /** Its install under way or its game running. */
  activity?: PlayActivity;
  /** Where its install stands, while one is under way. */
  installing?: string | null;
  now: number;
  onOpen: (entry: LibraryEntry) => void;
  onPlay: (entry: LibraryEntry) => void;
}

export const LibraryCard = memo(function LibraryCard({
  entry,
  match,
  size,
  update,
  showInstallState,
  activity = null,
  installing = null,
  now,
  onOpen,
  onPlay,
}: LibraryCardProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    // Keys on the play button are that button's own.
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onOpen(entry);
    }
  };
  const loader = capitalize(entry.loader);
  const doing = activityLabel(activity);

  return (
    // Not a <button>: the card holds the play button, and buttons do not nest.
    <div
      className="lc"
      role="button"
      tabIndex={0}
      aria-label={entry.name}
      data-loadout={entry.loadoutId}
      onClick={() => onOpen(entry)}
      onKeyDown={onKeyDown}
    >
      <ServerTile monogram={monogram(entry.name)} tones={libraryTileTones(entry, match)} />
      <div className="lc-body">
        <div className="lc-title">
          <span className="lc-name" title={entry.name}>
            {entry.name}
          </span>
          {update === "update-available" ? (
            <span className="chip update" title="The server's loadout changed. Play to update.">
              <Icons.download />
              Update
            </span>
          ) : null}
          {doing ? <span className={`chip activity is-${activity}`}>{doing}</span> : null}
        </div>
        <div className="lc-host" title={entry.vantorOrigin}>
          {displayHost(entry.vantorOrigin)}
        </div>
        <div className="lc-tags">
          {loader ? <span className="chip loader">{loader}</span> : null}
          {entry.mcVersion ? <span className="chip ver">{entry.mcVersion}</span> : null}
          {match ? <span className="chip">{regionLabel(match.serverLocation.region)}</span> : null}
        </div>
        {/* The separators are the stylesheet's, so a wrapped line never starts with one. */}
        <div className="lc-foot">
          {match ? (
            <span className="online tnum">
              <i className={match.isOnline === false ? "dot" : "dot on"} />
              {playersText(match)}
            </span>
          ) : null}
          {showInstallState || installing !== null ? <InstallState size={size} installing={installing} /> : null}
          {installing !== null && entry.lastPlayedAt === 0 ? null : <span>Played {relativeTime(entry.lastPlayedAt, now)}</span>}
        </div>
      </div>
      <button
        type="button"
        className="btn btn-primary lc-play"
        title={doing ?? "Play"}
        aria-label={`${doing ?? "Play"} ${entry.name}`}
        data-activity={activity ?? undefined}
        onClick={(event) => {
          event.stopPropagation();
          onPlay(entry);
        }}
      >
        <PlayIcon activity={activity} />
      </button>
    </div>
  );
});
