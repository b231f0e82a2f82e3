import type { DirectoryEntry } from "../directory";

/** A complete listed server named after `id`; tests override what their assertions read. */
export function directoryEntry(id: string, overrides: Partial<DirectoryEntry> = {}): DirectoryEntry {
  return {
    id,
    name: id,
    vibe: "",
    serverLocation: { region: "eu" },
    lat: null,
    lon: null,
    online: 0,
    cap: 20,
    joinPolicy: "open",
    lastIngestNode: null,
    publicUrl: "",
    mcAddress: "",
    mcVersion: "",
    color: "#fff",
    ...overrides,
  };
}
