// The browse screen's side column for the selected server: its numbers and places, and the way
// to play it (or its web page when the launcher cannot start it).

import { useId, type ReactNode } from "react";
import { Icons } from "../kit/icons";
import { openExternal } from "../shell/bridge";
import type { LibraryEntry } from "../shell/libraryStore";
import { serverPageUrl } from "../shell/serviceUrls";
import { regionLabel, type DirectoryEntry, type DirectoryNode } from "./directory";
import { installAndPlay, type PlayRequest, type PreviewState } from "./serverPreviewState";
import { playersText } from "./serverText";
import { PlayFace, type PlayActivity } from "./PlayFace";

export interface ServerPreviewProps {
  entry: DirectoryEntry;
  nodes: readonly DirectoryNode[];
  libraryMatch: LibraryEntry | null;
  preview: PreviewState;
  onBack: () => void;
  onPlay: (request: PlayRequest) => void;
  /** What the previewed loadout is doing: a first install under way shows as such, and joins it. */
  activity?: PlayActivity;
}

const WEB_HINT = {
  unsupported: "This server's loadout is not launchable yet",
  unavailable: "This server has no one-click Vantor loadout",
} as const;

/** Why "Install & Play" is off for a listed server that gives no address to install from. */
const NO_ADDRESS_NOTE = "This server lists no public address, so Vantor can't install it yet. Open the server page to join.";

const WEB_NOTE = {
  unsupported: "Not one-click yet in the launcher — open the server page to join.",
  unavailable: "No one-click loadout — open the server page to join.",
} as const;

function FirstButton({
  entry,
  libraryMatch,
  preview,
  onPlay,
  activity = null,
  noteId,
}: Omit<ServerPreviewProps, "nodes" | "onBack"> & { noteId: string }): ReactNode {
  switch (preview.status) {
    case "installed":
      return (
        <button
          type="button"
          className="btn lg btn-primary"
          onClick={() =>
            libraryMatch && onPlay({ loadoutId: libraryMatch.loadoutId, vantorOrigin: libraryMatch.vantorOrigin, installed: true })
          }
        >
          <Icons.play />
          Play
        </button>
      );
    case "resolving":
      // A disabled button takes no pointer, so the hint sits on its wrapper.
      return (
        <span className="bd-hint" title="Checking for a Vantor loadout…">
          <button type="button" className="btn lg btn-primary" disabled>
            <Icons.spinner className="spin" />
            Play
          </button>
        </span>
      );
    case "play": {
      const button = (
        <button
          type="button"
          className="btn lg btn-primary"
          disabled={!entry.publicUrl}
          // A screen reader reads why the button is off with the button itself.
          aria-describedby={entry.publicUrl ? undefined : noteId}
          data-activity={activity ?? undefined}
          onClick={() => {
            const request = installAndPlay(entry, preview.target);
            // An install of it under way is joined on its launching screen, not confirmed again.
            if (request) onPlay(activity !== null ? { ...request, installed: true } : request);
          }}
        >
          {activity !== null ? (
            <PlayFace activity={activity} />
          ) : (
            <>
              <Icons.download />
              Install &amp; Play
            </>
          )}
        </button>
      );
      return entry.publicUrl ? (
        button
      ) : (
        <span className="bd-hint" title={NO_ADDRESS_NOTE}>
          {button}
        </span>
      );
    }
    case "web":
      return null;
  }
}

function Note({ entry, preview, id }: { entry: DirectoryEntry; preview: PreviewState; id: string }) {
  if (preview.status === "play" && !entry.publicUrl) {
    return (
      <p className="bd-note" id={id}>
        <Icons.info />
        {NO_ADDRESS_NOTE}
      </p>
    );
  }
  if (preview.status === "play") {
    return (
      <p className="bd-note">
        <Icons.check />
        {preview.target.loader === "vanilla"
          ? "Vantor installs Minecraft and prefills this server."
          : "Vantor syncs this server's loadout before joining."}
      </p>
    );
  }
  if (preview.status === "web") {
    return (
      <p className="bd-note">
        <Icons.info />
        {WEB_NOTE[preview.reason]}
      </p>
    );
  }
  return null;
}

export function ServerPreview({ entry, nodes, libraryMatch, preview, onBack, onPlay, activity = null }: ServerPreviewProps) {
  const place = [entry.serverLocation.locality, entry.serverLocation.countryCode].filter((part) => part).join(", ");
  const node = entry.lastIngestNode === null ? undefined : nodes.find((candidate) => candidate.code === entry.lastIngestNode);
  const web = preview.status === "web" ? preview.reason : null;
  const noteId = useId();

  return (
    <section className="bd" aria-label={entry.name}>
      <button type="button" className="btn sm btn-ghost bd-back" onClick={onBack}>
        ‹ All servers
      </button>
      <div>
        <h2 className="bd-name">{entry.name}</h2>
        <p className="bd-vibe">{entry.vibe}</p>
      </div>
      <div className="bd-chips">
        <span className="online tnum">
          <i className={entry.isOnline === false ? "dot" : "dot on"} />
          {playersText(entry, "online")}
        </span>
        {entry.joinPolicy === "open" ? <span className="chip accent">Open access</span> : null}
        {place ? <span className="chip">{place}</span> : null}
        <span className="chip">{regionLabel(entry.serverLocation.region)}</span>
        {libraryMatch ? (
          <span className="chip accent">
            <Icons.check />
            Installed
          </span>
        ) : null}
      </div>
      {node ? (
        <div className="bd-ingest tele">
          INGEST · <b>{node.code.toUpperCase()}</b> {node.locality}
        </div>
      ) : null}
      <div className="bd-actions">
        <FirstButton entry={entry} libraryMatch={libraryMatch} preview={preview} onPlay={onPlay} activity={activity} noteId={noteId} />
        <button
          type="button"
          className={web ? "btn lg btn-primary" : "btn lg"}
          title={web ? WEB_HINT[web] : undefined}
          onClick={() => void openExternal(serverPageUrl(entry.id))}
        >
          <Icons.external />
          Server page
        </button>
      </div>
      <Note entry={entry} preview={preview} id={noteId} />
    </section>
  );
}
