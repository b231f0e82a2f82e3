// The dark panel at the top of the library: the most recently played server with Play, or the
// way to the directory when the library is empty, beside a turning globe of the directory.

import { capitalize } from "../content/providerBuilds";
import { Icons } from "../kit/icons";
import { openExternal } from "../shell/bridge";
import type { LibraryEntry } from "../shell/libraryStore";
import { serverPageUrl } from "../shell/serviceUrls";
import { regionLabel, type DirectoryEntry, type DirectoryNode } from "./directory";
import { ServerGlobe } from "./globe/ServerGlobe";
import { PlayFace, type PlayActivity } from "./PlayFace";
import { displayHost, playersText } from "./serverText";

export interface ContinueHeroProps {
  /** The most recently played entry; null for an empty library. */
  recent: LibraryEntry | null;
  /** The recent entry's server in the directory, when listed. */
  match: DirectoryEntry | null;
  vantors: readonly DirectoryEntry[];
  nodes: readonly DirectoryNode[];
  /** What the recent entry is doing now (its install under way, its game running). */
  activity?: PlayActivity;
  /** Whether the globe is drawn yet: its box holds the place until then (default true). */
  globe?: boolean;
  onPlay: (entry: LibraryEntry) => void;
  onBrowse: () => void;
}

const HERO_GLOBE_HEIGHT = 340;

function loaderAndVersion(entry: Pick<LibraryEntry, "loader" | "mcVersion">): string {
  return `${capitalize(entry.loader)} ${entry.mcVersion}`.trim();
}

function RecentCopy({
  recent,
  match,
  activity,
  onPlay,
}: {
  recent: LibraryEntry;
  match: DirectoryEntry | null;
  activity: PlayActivity;
  onPlay: (entry: LibraryEntry) => void;
}) {
  const tagline = recent.summary || loaderAndVersion(recent);
  const pill = loaderAndVersion(recent);
  return (
    <>
      <div className="fl-eyebrow">
        <i />
        {activity === "installing" && recent.lastPlayedAt === 0 ? "Installing" : "Continue playing"}
      </div>
      <h2 className="gh-title" title={recent.name}>
        {recent.name}
      </h2>
      <div className="gh-host" title={recent.vantorOrigin}>
        <Icons.compass />
        {displayHost(recent.vantorOrigin)}
      </div>
      <p className="gh-tagline">{tagline}</p>
      <div className="gh-meta">
        {match ? (
          <span className="online tnum">
            <i className={match.isOnline === false ? "dot" : "dot on"} />
            {playersText(match, "online")}
          </span>
        ) : null}
        {pill ? <span className="chip">{pill}</span> : null}
        {match ? <span className="chip">{regionLabel(match.serverLocation.region)}</span> : null}
      </div>
      <div className="gh-actions">
        <button type="button" className="btn lg btn-primary" data-activity={activity ?? undefined} onClick={() => onPlay(recent)}>
          <PlayFace activity={activity} />
        </button>
        <button
          type="button"
          className="btn lg"
          onClick={() => void openExternal(match ? serverPageUrl(match.id) : recent.vantorOrigin)}
        >
          Server page
        </button>
      </div>
    </>
  );
}

function EmptyCopy({ onBrowse }: { onBrowse: () => void }) {
  return (
    <>
      <div className="fl-eyebrow">
        <i />
        Your library
      </div>
      <h2 className="gh-title">No servers yet</h2>
      <p className="gh-tagline gh-wrap">Browse the Vantor directory or open a server's Play link to install your first world.</p>
      <div className="gh-actions">
        <button type="button" className="btn lg btn-primary" onClick={onBrowse}>
          <Icons.compass />
          Browse servers
        </button>
      </div>
    </>
  );
}

export function ContinueHero({ recent, match, vantors, nodes, activity = null, globe = true, onPlay, onBrowse }: ContinueHeroProps) {
  return (
    <section className="globe-hero" aria-label={recent ? "Continue playing" : "Your library"}>
      <div className="gh-grid" />
      <div className="gh-scan" />
      <div className="gh-globe">
        {globe ? <ServerGlobe vantors={vantors} nodes={nodes} highlightId={match?.id ?? null} height={HERO_GLOBE_HEIGHT} spin /> : null}
      </div>
      <div className="gh-copy">{recent ? <RecentCopy recent={recent} match={match} activity={activity} onPlay={onPlay} /> : <EmptyCopy onBrowse={onBrowse} />}</div>
    </section>
  );
}
