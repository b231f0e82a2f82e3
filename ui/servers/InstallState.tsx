// Whether a library entry's loadout is on this device, and how much room it takes.

import { Icons } from "../kit/icons";
import { formatSize } from "../shell/formatSize";

export interface InstallStateProps {
  /** Bytes on disk; undefined while not read yet. */
  size: number | undefined;
}

export function InstallState({ size }: InstallStateProps) {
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
