// The mods of a loadout, or the player's own added mods, one row each: what the mod is, what
// the compatibility check decided for it, and whichever controls the embedding screen hands in
// (install switch, version choice, remove). It stores nothing: every change goes to a handler.

import { memo } from "react";
import { Icons } from "../kit/icons";
import { formatSize } from "../shell/formatSize";
import type { ModEntry } from "../shell/modEntry";
import { modKey } from "../shell/modEntry";
import type { ModUpdatePolicy } from "../shell/settingsStore";
import type { CompatibilityReport, ModCompatibility, ModVersionOverrides } from "./compatibility";
import { ModIcon } from "./ModIcon";
import { ModVersionChooser } from "./ModVersionChooser";

export interface ModListProps {
  mods: readonly ModEntry[];
  /** Keys of the optional mods that are switched off. */
  disabledKeys?: ReadonlySet<string> | undefined;
  /** Given: optional mods get an install switch. */
  onToggle?: ((key: string, installed: boolean) => void) | undefined;
  compatibility?: ReadonlyMap<string, ModCompatibility> | undefined;
  versionOverrides?: ModVersionOverrides | undefined;
  versionPolicy?: ModUpdatePolicy | undefined;
  /** Given: mods with a compatibility result get a version menu. */
  onVersionChange?: ((key: string, value: string | null) => void) | undefined;
  /** Given: every row gets a remove button. */
  onRemove?: ((key: string) => void) | undefined;
}

/** A report's results by the mod key of their input entry, as the list reads them. */
export function resultsByModKey(report: CompatibilityReport | null | undefined): Map<string, ModCompatibility> {
  return new Map((report?.results ?? []).map((result) => [modKey(result.original), result]));
}

function compatibilityLine(mod: ModEntry, result: ModCompatibility | undefined) {
  if (!result) return null;
  if (result.detail) {
    const bad = result.status === "incompatible";
    return <div className={bad ? "modrow-compat bad" : "modrow-compat"}>{result.detail}</div>;
  }
  if (result.selected && result.selected.versionNumber !== mod.versionNumber) {
    return <div className="modrow-compat">Will use {result.selected.versionNumber}</div>;
  }
  return null;
}

const REQUIRED_BY = "Required by ";

/**
 * The row's reason line. "Required by {title}" names a mod that pulled this one in; once that mod
 * has left the list the line would point at nothing, so it goes.
 */
export function shownReason(mod: ModEntry, titles: ReadonlySet<string>): string | null {
  if (!mod.reason) return null;
  if (mod.reason.startsWith(REQUIRED_BY) && !titles.has(mod.reason.slice(REQUIRED_BY.length))) return null;
  return mod.reason;
}

interface ModRowProps extends Omit<ModListProps, "mods" | "compatibility" | "versionOverrides" | "disabledKeys"> {
  mod: ModEntry;
  reason: string | null;
  modKey: string;
  installed: boolean;
  result: ModCompatibility | undefined;
  chosen: string;
}

// A row draws again only when its own inputs change, so one version choice in a long list costs
// one row.
const ModRow = memo(function ModRow({ mod, reason, modKey: key, installed, result, chosen, ...handlers }: ModRowProps) {
  const { onToggle, onVersionChange, onRemove, versionPolicy } = handlers;
  const switchable = Boolean(onToggle) && !mod.required;
  return (
    <li className={switchable && !installed ? "modrow is-off" : "modrow"} data-mod-key={key}>
      <ModIcon url={mod.iconUrl} title={mod.title} className="modrow-ico" />
      <div className="modrow-main">
        <div className="modrow-head">
          <span className="modrow-name" title={mod.title}>
            {mod.title}
          </span>
          {!mod.required && !onToggle ? <span className="modrow-tag">Optional</span> : null}
          <span className="modrow-size">{formatSize(mod.fileSizeBytes)}</span>
        </div>
        {reason ? (
          <div className="modrow-reason" title={reason}>
            {reason}
          </div>
        ) : null}
        {compatibilityLine(mod, result)}
      </div>
      {onVersionChange && result ? (
        <ModVersionChooser mod={mod} result={result} value={chosen} policy={versionPolicy} onChange={onVersionChange} />
      ) : null}
      {switchable ? (
        <label className="modrow-switch" title={installed ? "Installed" : "Skipped"}>
          <input
            type="checkbox"
            role="switch"
            aria-label={`Install ${mod.title}`}
            checked={installed}
            onChange={(event) => onToggle?.(key, event.target.checked)}
          />
          <span aria-hidden />
        </label>
      ) : null}
      {onRemove ? (
        <button
          type="button"
          className="modrow-remove"
          title={`Remove ${mod.title}`}
          aria-label={`Remove ${mod.title}`}
          onClick={() => onRemove(key)}
        >
          <Icons.x />
        </button>
      ) : null}
    </li>
  );
});

export function ModList({ mods, disabledKeys, compatibility, versionOverrides, ...rest }: ModListProps) {
  const switchable = Boolean(rest.onToggle);
  const titles = new Set(mods.map((mod) => mod.title));
  return (
    <ul className="modlist" aria-label="Mods in this loadout">
      {mods.map((mod, index) => {
        const key = modKey(mod);
        return (
          <ModRow
            // Two entries may share a key (the same mod twice); the position keeps rows apart.
            key={`${key}\u0000${index}`}
            mod={mod}
            reason={shownReason(mod, titles)}
            modKey={key}
            installed={switchable && !mod.required ? !disabledKeys?.has(key) : true}
            result={compatibility?.get(key)}
            chosen={versionOverrides?.[key] ?? ""}
            {...rest}
          />
        );
      })}
    </ul>
  );
}
