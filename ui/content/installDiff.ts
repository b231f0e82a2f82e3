// What an instance still needs: the plan compared with the files the instance holds.

import type { ArtifactDto, InstallAction, InstallDiff, InstallPlan, InstanceFileEntry } from "./installTypes";

function isSameFile(artifact: ArtifactDto, entry: InstanceFileEntry): boolean {
  if (artifact.sha1 && entry.sha1) return artifact.sha1.toLowerCase() === entry.sha1.toLowerCase();
  // A file that may be any one of several builds is the one it should be when it is any of them.
  if (artifact.acceptedSha1s && artifact.acceptedSha1s.length > 0 && entry.sha1) {
    const found = entry.sha1.toLowerCase();
    return artifact.acceptedSha1s.some((digest) => digest.toLowerCase() === found);
  }
  // A size of 0 means the service did not declare one (loader libraries, an installer whose
  // HEAD gave no length). Native downloads land whole or not at all, so a non-empty file at
  // the path is the file: fetching it again at every launch would gain nothing.
  if (artifact.sizeBytes === 0) return entry.sizeBytes > 0;
  return artifact.sizeBytes === entry.sizeBytes;
}

export function diffInstall(plan: Pick<InstallPlan, "artifacts" | "java">, listing: readonly InstanceFileEntry[]): InstallDiff {
  const onDisk = new Map<string, InstanceFileEntry>();
  // A name that is not valid UTF-8 only looks like its path: it is never the file a plan names.
  for (const entry of listing) if (entry.rawPath === undefined) onDisk.set(entry.path, entry);
  const planned = new Set<string>();
  const actions: InstallAction[] = [];
  let downloadBytes = 0;
  for (const artifact of plan.artifacts) {
    planned.add(artifact.path);
    const entry = onDisk.get(artifact.path);
    if (entry && isSameFile(artifact, entry)) {
      actions.push({ kind: "keep", artifact });
    } else {
      actions.push({ kind: "download", artifact });
      downloadBytes += artifact.sizeBytes;
    }
  }
  // Only mods are the plan's to prune; everything else in the instance may be the player's.
  for (const entry of listing) {
    if (!entry.path.startsWith("mods/")) continue;
    if (entry.rawPath !== undefined) actions.push({ kind: "remove", path: entry.path, rawPath: entry.rawPath });
    else if (!planned.has(entry.path)) actions.push({ kind: "remove", path: entry.path });
  }
  return { actions, downloadBytes, java: plan.java };
}
