// The mod record that loadout manifests, library entries and the catalogue code share, with its
// reader for untrusted JSON and its key.

import { isRecord } from "./jsonReaders";

export type ModProviderId = "modrinth" | "curseforge";

export interface ModEntry {
  provider: ModProviderId;
  projectId: string;
  slug: string;
  title: string;
  iconUrl: string | null;
  versionId: string;
  versionNumber: string;
  fileName: string;
  downloadUrl: string;
  sha1: string;
  sha512: string;
  fileSizeBytes: number;
  required: boolean;
  reason: string;
}

function textOr(value: unknown, fallback: string): string {
  return typeof value === "string" ? value : fallback;
}

/** A `ModEntry` from any value, or null when it lacks a slug or a version id. */
export function readModEntry(value: unknown): ModEntry | null {
  if (!isRecord(value)) return null;
  const slug = value.slug;
  const versionId = value.versionId;
  if (typeof slug !== "string" || slug.length === 0) return null;
  if (typeof versionId !== "string" || versionId.length === 0) return null;
  const title = value.title;
  const size = value.fileSizeBytes;
  return {
    provider: value.provider === "curseforge" ? "curseforge" : "modrinth",
    projectId: textOr(value.projectId, ""),
    slug,
    title: typeof title === "string" && title.length > 0 ? title : slug,
    iconUrl: typeof value.iconUrl === "string" ? value.iconUrl : null,
    versionId,
    versionNumber: textOr(value.versionNumber, ""),
    fileName: textOr(value.fileName, ""),
    downloadUrl: textOr(value.downloadUrl, ""),
    sha1: textOr(value.sha1, ""),
    sha512: textOr(value.sha512, ""),
    fileSizeBytes: typeof size === "number" && Number.isFinite(size) ? size : 0,
    required: value.required === true,
    reason: textOr(value.reason, ""),
  };
}

/** The readable entries of a list, or of the JSON text of a list, in order. */
export function readModEntries(value: unknown): ModEntry[] {
  let list = value;
  if (typeof value === "string") {
    try {
      list = JSON.parse(value) as unknown;
    } catch {
      return [];
    }
  }
  return Array.isArray(list) ? list.flatMap((element) => readModEntry(element) ?? []) : [];
}

/** Identifies a mod across overrides, disabled lists, compatibility results and the pipeline. */
export function modKey(entry: Pick<ModEntry, "provider" | "projectId" | "slug" | "fileName">): string {
  const id = entry.projectId || entry.slug || entry.fileName;
  return entry.provider === "modrinth" ? id : `${entry.provider}:${id}`;
}
