// One installed server: its hero and stats, the loadout's mods with their compatibility state,
// the player's own add-ons, and the reinstall, open-folder and uninstall actions.

import { useEffect, useState, type ReactNode } from "react";
import { capitalize } from "../content/providerBuilds";
import { Icons, type IconComponent } from "../kit/icons";
import { tileColors } from "../kit/tileColors";
import { invoke, isDesktopShell, openExternal } from "../shell/bridge";
import { formatSize } from "../shell/formatSize";
import { directoryEntryForLibrary, removeLibraryEntry, type LibraryEntry } from "../shell/libraryStore";
import { serverPageUrl } from "../shell/serviceUrls";
import { useSettings } from "../shell/settingsStore";
import { regionLabel, type DirectoryEntry, type DirectoryNode } from "./directory";
import { PlayFace, type PlayActivity } from "./PlayFace";
import { ServerTile } from "./ServerTile";
import { AddonsSection } from "./serverDetail/AddonsSection";
import { LoadoutSection } from "./serverDetail/LoadoutSection";
import { displayHost, monogram, playersText, relativeTime } from "./serverText";
import { useInstanceSize } from "./instanceSizes";
import { useServerManifest } from "./useServerManifest";
import { focusOnMount } from "../kit/focusOnMount";

export interface ServerDetailScreenProps {
  entry: LibraryEntry;
  vantors: readonly DirectoryEntry[];
  nodes: readonly DirectoryNode[];
  onBack: () => void;
  /** Its install under way or its game running: Play then shows that. */
  activity?: PlayActivity;
  /** Where its install stands, while one is under way. */
  installing?: string | null;
  onPlay: () => void;
  onUninstalled: () => void;
}

function Stat({
  icon: Icon,
  label,
  value,
  hint = value,
  mono = false,
}: {
  icon: IconComponent;
  label: string;
  value: string;
  /** The tooltip, when the value needs a word more than the tile has room for. */
  hint?: string;
  mono?: boolean;
}) {
  return (
    <div className="sd-stat">
      <Icon />
      <div>
        <span className="sd-stat-label">{label}</span>
        <span className={mono ? "sd-stat-value tele" : "sd-stat-value"} title={hint}>
          {value}
        </span>
      </div>
    </div>
  );
}

/** A failure's own message when it is an error object, else the screen's sentence. */
function failureText(error: unknown, sentence: string): string {
  return error instanceof Error && error.message ? error.message : sentence;
}

/**
 * The loadout is in the library whatever its folder holds: an empty folder (a reinstall cleared
 * it, or the files were removed by hand) is "0 MB", which the next Play fills again, never "Not
 * installed" beside an Uninstall.
 */
function onDisk(size: number | null): { value: string; hint?: string } {
  if (size === null) return { value: "…" };
  if (size > 0) return { value: formatSize(size) };
  return { value: formatSize(0), hint: "The files download again the next time you play" };
}

export function ServerDetailScreen({
  entry,
  vantors,
  nodes,
  activity = null,
  installing = null,
  onBack,
  onPlay,
  onUninstalled,
}: ServerDetailScreenProps) {
  const { loadoutId, vantorOrigin, name } = entry;
  const { modUpdatePolicy } = useSettings();
  const manifest = useServerManifest({ vantorOrigin, loadoutId });
  const disk = useInstanceSize(loadoutId);
  const desktop = isDesktopShell();
  const [confirming, setConfirming] = useState(false);
  const [removing, setRemoving] = useState(false);
  const [reinstalling, setReinstalling] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const match = directoryEntryForLibrary(entry, vantors) ?? null;
  const node = match?.lastIngestNode ? nodes.find((candidate) => candidate.code === match.lastIngestNode) : undefined;
  const ready = manifest.status === "ready" ? manifest.manifest : null;
  const loader = capitalize(ready?.loader ?? entry.loader);
  const mcVersion = ready?.mcVersion ?? entry.mcVersion;

  // Escape closes the inline confirmation, else leaves for the library; the add-mods dialog
  // takes its own Escape before this listener sees it.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || removing) return;
      if (confirming) setConfirming(false);
      else onBack();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [confirming, removing, onBack]);

  async function uninstall() {
    setRemoving(true);
    setError(null);
    try {
      // The instance goes first: a library entry is only forgotten once its files are gone.
      if (desktop) await invoke("instance_delete", { loadoutId });
      removeLibraryEntry(loadoutId);
      onUninstalled();
    } catch (failure) {
      setRemoving(false);
      setConfirming(false);
      setError(failureText(failure, "Couldn't remove this server."));
    }
  }

  async function reinstall() {
    const question = `Reinstall ${name}? This re-downloads the client and mods next time you play. Your worlds and settings are kept.`;
    if (!window.confirm(question)) return;
    setReinstalling(true);
    setError(null);
    try {
      await invoke("instance_clear_cache", { loadoutId });
    } catch (failure) {
      setError(failureText(failure, "Couldn't reinstall this server."));
    } finally {
      setReinstalling(false);
      disk.reload();
    }
  }

  const chips: ReactNode[] = [];
  if (loader) chips.push(<span key="loader" className="chip loader">{loader}</span>);
  if (mcVersion) chips.push(<span key="version" className="chip ver">{mcVersion}</span>);
  if (match) {
    chips.push(
      <span key="online" className="online tnum">
        <i className={match.isOnline === false ? "dot" : "dot on"} />
        {playersText(match, "online")}
      </span>,
    );
  }

  return (
    <div className="content-scroll sd">
      <div className="sd-col">
        <button type="button" className="btn btn-ghost sm sd-back" onClick={onBack}>
          <Icons.chevron className="sd-back-chevron" />
          Servers
        </button>

        <section className="sd-hero" aria-label={name}>
          <ServerTile monogram={monogram(name)} tones={tileColors(loadoutId)} size="hero" />
          <div className="sd-hero-main">
            <h1 className="sd-name" tabIndex={-1} ref={focusOnMount}>
              {name}
            </h1>
            <div className="sd-host" title={vantorOrigin}>
              {displayHost(vantorOrigin)}
            </div>
            {chips.length > 0 ? <div className="sd-chips">{chips}</div> : null}
            {entry.summary ? <p className="sd-summary">{entry.summary}</p> : null}
          </div>
          <div className="sd-hero-actions">
            <button type="button" className="btn btn-primary lg" data-activity={activity ?? undefined} onClick={onPlay}>
              <PlayFace activity={activity} />
            </button>
            {installing !== null ? (
              <span className="cache-state is-installing sd-installing" role="status">
                {installing}
              </span>
            ) : null}
            <button
              type="button"
              className="btn lg"
              onClick={() => void openExternal(match ? serverPageUrl(match.id) : vantorOrigin)}
            >
              <Icons.external />
              Server page
            </button>
          </div>
        </section>

        <div className="sd-stats">
          <Stat icon={Icons.clock} label="Last played" value={relativeTime(entry.lastPlayedAt, Date.now(), { capitalized: true })} />
          <Stat icon={Icons.people} label="Players" value={match ? playersText(match, "spaced") : "—"} />
          {desktop ? <Stat icon={Icons.hdd} label="On disk" {...onDisk(disk.size)} /> : null}
          <Stat icon={Icons.compass} label="Region" value={match ? regionLabel(match.serverLocation.region) : "Private"} />
          {ready?.serverAddress ? <Stat icon={Icons.terminal} label="Address" value={ready.serverAddress} mono /> : null}
        </div>

        {node ? (
          <div className="sd-ingest tele">
            INGEST · <b>{node.code.toUpperCase()}</b> {node.locality}
          </div>
        ) : null}

        <LoadoutSection entry={entry} manifest={manifest} policy={modUpdatePolicy} onPlay={onPlay} onCancel={onBack} />
        <AddonsSection entry={entry} manifest={manifest} policy={modUpdatePolicy} />

        <div className="sd-manage">
          {error ? (
            <div className="sd-error" role="alert">
              <Icons.info />
              {error}
            </div>
          ) : null}
          {confirming ? (
            <div className="sd-confirm">
              <p>
                <b>Remove {name}?</b> This deletes the downloaded files and mods, and any settings, worlds, and screenshots for
                this server. This can't be undone.
              </p>
              <div className="sd-confirm-actions">
                <button type="button" className="btn" disabled={removing} onClick={() => setConfirming(false)}>
                  Cancel
                </button>
                <button type="button" className="btn sd-danger" disabled={removing} onClick={() => void uninstall()}>
                  {removing ? <Icons.spinner className="spin" /> : <Icons.trash />}
                  {removing ? "Removing…" : "Remove"}
                </button>
              </div>
            </div>
          ) : (
            <div className="sd-actions">
              {desktop ? (
                <button
                  type="button"
                  className="btn"
                  title="Re-download the client and mods (keeps your worlds and settings)"
                  disabled={reinstalling}
                  onClick={() => void reinstall()}
                >
                  {reinstalling ? <Icons.spinner className="spin" /> : <Icons.refresh />}
                  {reinstalling ? "Reinstalling…" : "Reinstall"}
                </button>
              ) : null}
              {desktop ? (
                <button type="button" className="btn" onClick={() => void invoke("reveal_instance_dir", { loadoutId }).catch(() => {})}>
                  <Icons.folder />
                  Open folder
                </button>
              ) : null}
              <button type="button" className="btn sd-uninstall" onClick={() => setConfirming(true)}>
                <Icons.trash />
                Uninstall
              </button>
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
