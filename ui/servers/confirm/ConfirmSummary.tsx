// The ready confirm screen: what the loadout is, what the compatibility check found, what will
// be installed and where, and the button that leads on to the install.

import { useMemo, useState } from "react";
import { useCompatibility } from "../../content/compatibilityHook";
import { ModList } from "../../content/ModList";
import { Icons } from "../../kit/icons";
import type { LoadoutManifest } from "../../loadout/loadoutManifest";
import { manifestLoaderLabel } from "../../loadout/providers";
import { useDataDir } from "../../shell/dataDir";
import { formatSize } from "../../shell/formatSize";
import { useSettings } from "../../shell/settingsStore";
import { shortenPath } from "../../shell/textHelpers";
import { compatibilityCounts, plural, useListedResults, type CompatibilityCounts } from "../compatibilityView";
import { CompatibilityNotice } from "../CompatibilityNotice";
import { displayHost } from "../serverText";
import { focusOnMount } from "../../kit/focusOnMount";

export interface ConfirmSummaryProps {
  manifest: LoadoutManifest;
  vantorOrigin: string;
  onInstall: () => void;
  onCancel: () => void;
}

function Notice({ counts, manifest }: { counts: CompatibilityCounts; manifest: LoadoutManifest }) {
  const { mcVersion } = manifest;
  if (counts.checking) {
    const mods = manifest.mods.length;
    return (
      <CompatibilityNotice className="cf-notice" tone="quiet" icon={<Icons.spinner className="spin" />}>
        Checking {mods} {plural(mods, "mod", "mods")} for Minecraft {mcVersion}…
      </CompatibilityNotice>
    );
  }
  if (counts.blockers > 0) {
    return (
      <CompatibilityNotice
        className="cf-notice"
        tone="bad"
        icon={<Icons.info />}
        title={`${counts.blockers} incompatible ${plural(counts.blockers, "mod", "mods")}`}
      >
        No installation will start. Expand Mods to see what needs a host update.
      </CompatibilityNotice>
    );
  }
  if (counts.repaired + counts.updated > 0) {
    const title =
      counts.repaired > 0
        ? `${counts.repaired} compatibility ${plural(counts.repaired, "fix", "fixes")} ready`
        : `${counts.updated} mod ${plural(counts.updated, "update", "updates")} ready`;
    const libraries =
      counts.dependencies > 0
        ? ` and will add ${counts.dependencies} required ${plural(counts.dependencies, "library", "libraries")}`
        : "";
    return (
      <CompatibilityNotice className="cf-notice" tone="good" icon={<Icons.check />} title={title}>
        Vantor selected builds made for Minecraft {mcVersion}
        {libraries}.
      </CompatibilityNotice>
    );
  }
  if (counts.unchecked > 0) {
    return (
      <CompatibilityNotice className="cf-notice" tone="quiet" icon={<Icons.info />}>
        Could not verify {counts.unchecked} {plural(counts.unchecked, "mod", "mods")}; the signed loadout versions will be
        used.
      </CompatibilityNotice>
    );
  }
  return null;
}

function loaderText(manifest: LoadoutManifest): string {
  if (manifest.loader === "vanilla") return "None (vanilla client)";
  return `${manifestLoaderLabel(manifest.loader)} ${manifest.loaderVersion}`.trim();
}

export function ConfirmSummary({ manifest, vantorOrigin, onInstall, onCancel }: ConfirmSummaryProps) {
  const { modUpdatePolicy } = useSettings();
  const dataDir = useDataDir();
  const [expanded, setExpanded] = useState(false);
  const pack = useMemo(
    () => ({ mods: manifest.mods, loader: manifest.loader, mcVersion: manifest.mcVersion }),
    [manifest],
  );
  // The player's own version choices belong to an installed server; a first install takes the
  // check's choices.
  const check = useCompatibility({ pack, policy: modUpdatePolicy });
  const counts = compatibilityCounts(check);
  const results = useListedResults(check, pack);
  const mods = manifest.mods.length;
  const required = manifest.mods.filter((mod) => mod.required).length;
  const blocked = counts.blockers > 0;

  return (
    <div className="cf-summary">
      <h1 className="cf-title" tabIndex={-1} ref={focusOnMount}>
        {manifest.name}
      </h1>
      {manifest.summary ? <p className="cf-tagline">{manifest.summary}</p> : null}
      <div className="cf-host tele" title={vantorOrigin}>
        {displayHost(vantorOrigin)}
      </div>
      <Notice counts={counts} manifest={manifest} />
      <dl className="cf-box">
        <div className="cf-row">
          <dt>Minecraft client</dt>
          <dd>{manifest.mcVersion}</dd>
        </div>
        <div className="cf-row">
          <dt>Mod loader</dt>
          <dd>{loaderText(manifest)}</dd>
        </div>
        <div className="cf-row">
          <dt>Mods</dt>
          <dd>
            {mods > 0 ? (
              <button
                type="button"
                className={expanded ? "cf-mods-toggle is-open" : "cf-mods-toggle"}
                aria-expanded={expanded}
                onClick={() => setExpanded((open) => !open)}
              >
                {required < mods ? `${mods} (${required} required)` : String(mods)}
                <Icons.chevron />
              </button>
            ) : (
              "None"
            )}
          </dd>
        </div>
        {expanded && mods > 0 ? (
          <div className="cf-mods">
            <ModList mods={manifest.mods} compatibility={results} />
          </div>
        ) : null}
        <div className="cf-row">
          <dt>Download size</dt>
          <dd className="cf-size">{formatSize(manifest.mods.reduce((sum, mod) => sum + mod.fileSizeBytes, 0))}</dd>
        </div>
        <div className="cf-row">
          <dt>Install to</dt>
          <dd className="tele" title={dataDir ?? undefined}>
            {dataDir ? shortenPath(dataDir) : "Vantor data folder"}
          </dd>
        </div>
      </dl>
      <div className="cf-actions">
        <button
          type="button"
          className="btn btn-primary lg"
          disabled={counts.checking || blocked}
          onClick={onInstall}
        >
          {counts.checking ? <Icons.spinner className="spin" /> : <Icons.download />}
          {blocked ? "Resolve compatibility first" : "Install & Play"}
        </button>
        <button type="button" className="btn lg" onClick={onCancel}>
          Cancel
        </button>
      </div>
      <p className="cf-foot">
        <Icons.refresh />
        Vantor checks Minecraft compatibility and keeps this loadout in sync automatically.
      </p>
    </div>
  );
}
