import type { ModEntry } from "../modEntry";

/** A complete Modrinth mod entry named after `slug`; tests override what their assertions read. */
export function modEntry(slug: string, overrides: Partial<ModEntry> = {}): ModEntry {
  return {
    provider: "modrinth",
    projectId: `P-${slug}`,
    slug,
    title: slug,
    iconUrl: null,
    versionId: `V-${slug}`,
    versionNumber: "1.0.0",
    fileName: `${slug}-1.0.0.jar`,
    downloadUrl: `https://cdn.modrinth.com/data/${slug}/${slug}-1.0.0.jar`,
    sha1: "1".repeat(40),
    sha512: "5".repeat(128),
    fileSizeBytes: 2048,
    required: true,
    reason: "",
    ...overrides,
  };
}
