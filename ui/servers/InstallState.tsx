// Whether a library entry's loadout is on this device, and how much room it takes.

import { Icons } from "../kit/icons";
import { formatSize } from "../shell/formatSize";

/** An install under way, as the page's runs report it; it lives as long as the run. */
export interface InstallInSight {
  loadoutId: string;
  vantorOrigin: string;
  /** The loadout's name, or where it comes from until its manifest has been read. */
  name: string;
  /** Where the install stands, for example "Downloading files · 42%". */
  progress: string;
}

export interface InstallStateProps {
  /** Bytes on disk; undefined while not read yet. */
  size: number | undefined;
  /** Where its install stands, while one is under way. */
  installing?: string | null | undefined;
}

export function InstallState({ size, installing = null }: InstallStateProps) {
  if (installing !== null) {
    return (
      <span className="cache-state is-installing" role="status">
        <Icons.spinner className="spin" />
        {installing}
      </span>
    );
  }
  if (size === undefined) return <span className="cache-state">Checking…</span>;
  if (size <= 0) {
    return (
      <span className="cache-state">
        <Icons.download />
        Not installed
      </span>
    );
  }
  return (
    <span className="cache-state on" title="This loadout is installed on this device">
      <Icons.check />
      Installed · {formatSize(size)}
    </span>
  );
}
