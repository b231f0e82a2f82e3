// The vocabulary shared by loadout manifests and the mod catalogues: loaders, providers, their
// search sorts and categories, trusted download hosts, the catalogue error family and the
// builder of a `ModEntry` from a catalogue build.

import type { ModEntry, ModProviderId } from "../shell/modEntry";
import type { CatalogueFile, CatalogueProject, CatalogueVersion } from "./catalogueRecords";

export type ModLoaderId = "fabric" | "quilt" | "neoforge" | "forge";
export type ManifestLoaderId = "vanilla" | ModLoaderId;

export interface ModLoader {
  id: ModLoaderId;
  label: string;
}

export const modLoaders: readonly ModLoader[] = Object.freeze([
  { id: "fabric", label: "Fabric" },
  { id: "quilt", label: "Quilt" },
  { id: "neoforge", label: "NeoForge" },
  { id: "forge", label: "Forge" },
]);

export function isModLoader(id: string): id is ModLoaderId {
  return modLoaders.some((loader) => loader.id === id);
}

export function isManifestLoader(id: string): id is ManifestLoaderId {
  return id === "vanilla" || isModLoader(id);
}

export function loaderLabel(id: string): string {
  return modLoaders.find((loader) => loader.id === id)?.label ?? id;
}

export function manifestLoaderLabel(id: string): string {
  return id === "vanilla" ? "Vanilla" : loaderLabel(id);
}

export type ModrinthSortId = "relevance" | "downloads" | "follows" | "newest" | "updated";
export type CurseForgeSortId = "relevance" | "downloads" | "newest" | "updated";
export type CatalogueSortId = ModrinthSortId | CurseForgeSortId;

export interface ModProviderInfo {
  id: ModProviderId;
  label: string;
  trustedFileHost: string;
  sortIds: readonly CatalogueSortId[];
}

export const modProviders: readonly ModProviderInfo[] = Object.freeze([
  {
    id: "modrinth",
    label: "Modrinth",
    trustedFileHost: "cdn.modrinth.com",
    sortIds: ["relevance", "downloads", "follows", "newest", "updated"],
  },
  {
    id: "curseforge",
    label: "CurseForge",
    trustedFileHost: "forgecdn.net",
    sortIds: ["relevance", "downloads", "newest", "updated"],
  },
]);

/** The provider ids in order; the first is the default. */
export const providerIds: readonly ModProviderId[] = Object.freeze(modProviders.map((p) => p.id));
export const defaultProvider: ModProviderId = "modrinth";

export function providerLabel(id: string): string {
  return modProviders.find((provider) => provider.id === id)?.label ?? id;
}

export interface CatalogueCategory {
  provider: ModProviderId;
  slug: string;
  label: string;
}

function categories(provider: ModProviderId, rows: [string, string][]): CatalogueCategory[] {
  return rows.map(([slug, label]) => ({ provider, slug, label }));
}

export const catalogueCategories: readonly CatalogueCategory[] = Object.freeze([
  ...categories("modrinth", [
    ["utility", "Utility"],
    ["optimization", "Optimization"],
    ["management", "Management"],
    ["game-mechanics", "Game mechanics"],
    ["world-generation", "World gen"],
    ["adventure", "Adventure"],
    ["magic", "Magic"],
    ["economy", "Economy"],
    ["equipment", "Equipment"],
    ["storage", "Storage"],
    ["mobs", "Mobs"],
    ["decoration", "Decoration"],
    ["library", "Library"],
  ]),
  ...categories("curseforge", [
    ["server-utility", "Server utility"],
    ["technology", "Technology"],
    ["magic", "Magic"],
    ["adventure-rpg", "Adventure & RPG"],
    ["world-gen", "World gen"],
    ["storage", "Storage"],
    ["map-information", "Map & info"],
    ["food", "Food"],
    ["redstone", "Redstone"],
    ["armor-weapons-tools", "Equipment"],
    ["cosmetic", "Cosmetic"],
    ["library-api", "Library"],
  ]),
]);

export function categoriesOf(provider: ModProviderId): CatalogueCategory[] {
  return catalogueCategories.filter((category) => category.provider === provider);
}

/** Hosts whose downloads a manifest may name: the catalogues' file hosts, then code forges. */
export const trustedDownloadHosts: readonly string[] = Object.freeze([
  ...modProviders.map((provider) => provider.trustedFileHost),
  "github.com",
  "raw.githubusercontent.com",
  "gitlab.com",
]);

/**
 * The address as it is fetched, when it parses and its host is a trusted host or one of its
 * subdomains; null otherwise. The parser's own serialisation is what gets handed on, never the
 * text it was read from: another URL reader may see a different host in the same text (a
 * backslash before an "@", a tab inside the host), so only the form whose host was checked
 * leaves here.
 */
export function trustedDownloadHref(url: string): string | null {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  const host = parsed.hostname.toLowerCase();
  return trustedDownloadHosts.some((trusted) => host === trusted || host.endsWith(`.${trusted}`)) ? parsed.href : null;
}

/** True when the address parses and its host is a trusted host or one of its subdomains. */
export function isTrustedDownloadUrl(url: string): boolean {
  return trustedDownloadHref(url) !== null;
}

const MAX_FILE_NAME_BYTES = 255;

/**
 * Why a mod's file name cannot be installed, or null for one plain file name. The name becomes
 * the last part of a path inside the instance's mods folder, so it must name exactly one file
 * there: not the folder itself ("." or ""), not its parent, no separator, nothing a terminal or
 * file system treats specially, and within the file name length of Linux file systems.
 */
export function fileNameProblem(name: string): string | null {
  if (name === "") return "has no file name";
  if (name === "." || name === "..") return "file name is not a file";
  if (/[/\\]/.test(name)) return "file name holds a path separator";
  if (/\p{Cc}/u.test(name)) return "file name holds a control character";
  if (new TextEncoder().encode(name).length > MAX_FILE_NAME_BYTES) return "file name is longer than 255 bytes";
  return null;
}

/** Errors of the catalogue clients. */
export class ModProviderError extends Error {
  readonly detail: unknown;

  constructor(message: string, detail?: unknown) {
    super(message);
    this.name = "ModProviderError";
    this.detail = detail;
  }
}

export class ModProviderRateLimitedError extends ModProviderError {
  readonly retryAfterMs: number;

  constructor(message: string, retryAfterMs: number) {
    super(message);
    this.name = "ModProviderRateLimitedError";
    this.retryAfterMs = retryAfterMs;
  }
}

export class ModProviderNotFoundError extends ModProviderError {
  readonly resource: string;

  constructor(resource: string) {
    super(`provider resource not found: ${resource}`);
    this.name = "ModProviderNotFoundError";
    this.resource = resource;
  }
}

/** The `ModEntry` of a catalogue project, optionally at one build and file. */
export function modEntryFromBuild(
  project: Pick<CatalogueProject, "provider" | "projectId" | "slug" | "title" | "iconUrl">,
  version: CatalogueVersion | null | undefined,
  file: CatalogueFile | null | undefined,
  required: boolean,
  reason?: string,
): ModEntry {
  const withBuild = Boolean(version && file);
  return {
    provider: project.provider,
    projectId: project.projectId,
    slug: project.slug,
    title: project.title,
    iconUrl: project.iconUrl,
    versionId: withBuild && version ? version.versionId : "",
    versionNumber: withBuild && version ? version.versionNumber : "",
    fileName: file ? file.filename : "",
    downloadUrl: file ? file.url : "",
    sha1: file ? file.hashSha1 : "",
    sha512: file ? file.hashSha512 : "",
    fileSizeBytes: file ? file.sizeBytes : 0,
    required,
    reason: reason ?? "",
  };
}
