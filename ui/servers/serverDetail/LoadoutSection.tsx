// The server detail screen's loadout: the mods the server's manifest names, with their
// compatibility state, switches for the optional ones and the player's version choices.

import { FailureText } from "../../kit/FailureText";
import { failureWords } from "../../shell/networkFailure";
import { useCallback, useMemo, useState } from "react";
import { useCompatibility } from "../../content/compatibilityHook";
import { ModList } from "../../content/ModList";
import { capitalize } from "../../content/providerBuilds";
import { Icons } from "../../kit/icons";
import { formatSize } from "../../shell/formatSize";
import { modKey } from "../../shell/modEntry";
import { setDisabledMods, setModVersionOverride, type LibraryEntry } from "../../shell/libraryStore";
import type { ModUpdatePolicy } from "../../shell/settingsStore";
import { CompatibilityNotice } from "../CompatibilityNotice";
import { compatibilityCounts, plural, useListedResults } from "../compatibilityView";
import { updateStatus } from "../loadoutUpdates";
import {
  KEYRING_ASKING_HINT,
  KEYRING_ASKING_TEXT,
  keyringFailureWords,
  tryingAgain,
  useKeyringPrompt,
} from "../../identity/keyringPrompt";
import type { ServerManifestState } from "../useServerManifest";

/** The manifest could not be had: what to do first, the raw text under it, Retry only where it can help. */
function ModListFailed({ message, vantorOrigin, onRetry }: { message: string; vantorOrigin: string; onRetry: () => void }) {
  const words =
    keyringFailureWords(message) ?? failureWords(message, { serverOrigin: vantorOrigin, sentence: "Couldn't load the mod list." });
  return (
    <div className="sd-state sd-failed" role="alert">
      <span>
        <FailureText lead={words.lead} detail={words.detail} />
      </span>
      {words.retry ? (
        <button type="button" className="btn sm" onClick={tryingAgain(onRetry)}>
          <Icons.refresh />
          Retry
        </button>
      ) : null}
    </div>
  );
}

export interface LoadoutSectionProps {
  entry: LibraryEntry;
  manifest: ServerManifestState & { retry: () => void };
  policy: ModUpdatePolicy;
  onPlay: () => void;
  /** Leaves a wait on the keyring's unlock prompt (back to the library). */
  onCancel: () => void;
}

function LoadoutNotice({ counts, mcVersion }: { counts: ReturnType<typeof compatibilityCounts>; mcVersion: string }) {
  if (counts.blockers > 0) {
    return (
      <CompatibilityNotice
        className="sd-notice"
        tone="bad"
        icon={<Icons.info />}
        title={`${counts.blockers} ${plural(counts.blockers, "mod needs", "mods need")} a compatible version`}
      >
        Choose a Minecraft {mcVersion} build below, or ask the host to update the loadout if none exists.
      </CompatibilityNotice>
    );
  }
  if (counts.repaired + counts.updated > 0) {
    const title =
      counts.repaired > 0
        ? `${counts.repaired} compatibility ${plural(counts.repaired, "fix", "fixes")} ready`
        : `${counts.updated} ${plural(counts.updated, "update", "updates")} ready`;
    const libraries =
      counts.dependencies > 0
        ? ` and add ${counts.dependencies} required ${plural(counts.dependencies, "library", "libraries")}`
        : "";
    return (
      <CompatibilityNotice className="sd-notice" tone="good" icon={<Icons.check />} title={title}>
        Vantor will apply the selected versions{libraries} next time you play.
      </CompatibilityNotice>
    );
  }
  if (counts.checking) {
    return (
      <CompatibilityNotice className="sd-notice" tone="quiet" icon={<Icons.spinner className="spin" />}>
        Checking mod compatibility for Minecraft {mcVersion}…
      </CompatibilityNotice>
    );
  }
  return null;
}

export function LoadoutSection({ entry, manifest, policy, onPlay, onCancel }: LoadoutSectionProps) {
  const keyring = useKeyringPrompt();
  const [disabled, setDisabled] = useState(() => new Set(entry.disabledMods ?? []));
  const ready = manifest.status === "ready" ? manifest.manifest : null;
  const pack = useMemo(
    () => (ready ? { mods: ready.mods, loader: ready.loader, mcVersion: ready.mcVersion } : null),
    [ready],
  );
  const check = useCompatibility({ pack, policy, overrides: entry.modVersionOverrides });
  const counts = compatibilityCounts(check);
  const results = useListedResults(check, pack);
  const mcVersion = ready?.mcVersion ?? entry.mcVersion;
  const loaderName = capitalize(ready?.loader ?? entry.loader);

  function toggle(key: string, installed: boolean) {
    const next = new Set(disabled);
    if (installed) next.delete(key);
    else next.add(key);
    setDisabled(next);
    setDisabledMods(entry.loadoutId, [...next]);
  }

  const changeVersion = useCallback(
    (key: string, value: string | null) => setModVersionOverride(entry.loadoutId, key, value),
    [entry.loadoutId],
  );

  const switchedOff = ready ? ready.mods.filter((mod) => !mod.required && disabled.has(modKey(mod))).length : 0;

  return (
    <section className="sd-section" aria-labelledby="sd-loadout-title">
      <div className="sd-section-head">
        <h2 id="sd-loadout-title">Loadout</h2>
        {switchedOff > 0 ? <span className="sd-count">{switchedOff} off</span> : null}
        <button
          type="button"
          className="btn sm sd-head-action"
          title="Check the vantor for a loadout change"
          disabled={manifest.status === "loading"}
          onClick={manifest.retry}
        >
          {manifest.status === "loading" ? <Icons.spinner className="spin" /> : <Icons.refresh />}
          Check for updates
        </button>
      </div>
      {ready && updateStatus(entry.installedHash, ready.hash) === "update-available" ? (
        <div className="sd-update">
          <Icons.download />
          <div>
            <b>Update available</b>
            <p>{entry.name} changed its loadout since you installed it.</p>
          </div>
          <button type="button" className="btn btn-primary sm" onClick={onPlay}>
            <Icons.play />
            Update &amp; play
          </button>
        </div>
      ) : null}
      <LoadoutNotice counts={counts} mcVersion={mcVersion} />
      {ready && ready.mods.length > 0 ? (
        <div className="sd-loadout-line tele">
          <span>
            {loaderName}
            {ready.loaderVersion ? ` ${ready.loaderVersion}` : ""}
          </span>
          <span>·</span>
          <span>
            {ready.mods.length} {plural(ready.mods.length, "mod", "mods")}
          </span>
          <span>·</span>
          <span>{formatSize(ready.mods.reduce((sum, mod) => sum + mod.fileSizeBytes, 0))}</span>
        </div>
      ) : null}
      {ready?.mods.some((mod) => !mod.required) ? (
        <p className="sd-hint">
          Optional extras are on by default. Switch off any you don't want — changes apply next time you play.
        </p>
      ) : null}
      {manifest.status === "loading" && keyring.asking ? (
        <div className="sd-state" role="status">
          <Icons.lock />
          <span>
            {KEYRING_ASKING_TEXT}. {KEYRING_ASKING_HINT}
          </span>
          <button type="button" className="btn sm" onClick={onCancel}>
            Cancel
          </button>
        </div>
      ) : manifest.status === "loading" ? (
        <div className="sd-state">
          <Icons.spinner className="spin" />
          Loading the loadout…
        </div>
      ) : manifest.status === "error" ? (
        <ModListFailed message={manifest.message} vantorOrigin={entry.vantorOrigin} onRetry={manifest.retry} />
      ) : manifest.manifest.mods.length === 0 ? (
        <div className="sd-state">
          No mods — just {loaderName} {mcVersion}.
        </div>
      ) : (
        <div className="sd-card">
          <ModList
            mods={manifest.manifest.mods}
            disabledKeys={disabled}
            onToggle={toggle}
            compatibility={results}
            versionOverrides={entry.modVersionOverrides}
            versionPolicy={policy}
            onVersionChange={changeVersion}
          />
        </div>
      )}
    </section>
  );
}
