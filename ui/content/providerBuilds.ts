// Choosing a build: the order of builds, the file of a build that would be installed, whether
// that file is usable, and the `ModEntry` of a chosen build.

import type { CatalogueFile, CatalogueProject, CatalogueVersion, VersionType } from "../loadout/catalogueRecords";
import { modEntryFromBuild } from "../loadout/providers";
import type { ModEntry, ModProviderId } from "../shell/modEntry";
import type { CatalogueClient, FileUsable } from "./catalogueTypes";

/** The first character upper-cased, the rest unchanged ("neoforge" reads "Neoforge"). */
export function capitalize(text: string | null | undefined): string {
  if (!text) return "";
  return text.charAt(0).toUpperCase() + text.slice(1);
}

const typeRank: Record<VersionType, number> = { release: 0, beta: 1, alpha: 2 };

/** Release before beta before alpha, then newest first; ties keep the catalogue's order. */
export function compareBuilds(
  a: Pick<CatalogueVersion, "versionType" | "publishedAt">,
  b: Pick<CatalogueVersion, "versionType" | "publishedAt">,
): number {
  const byType = typeRank[a.versionType] - typeRank[b.versionType];
  if (byType !== 0) return byType;
  if (a.publishedAt === b.publishedAt) return 0;
  return a.publishedAt > b.publishedAt ? -1 : 1;
}

/** The file a build would install: its primary file, else its first. */
export function candidateFile(version: CatalogueVersion): CatalogueFile | null {
  return version.files.find((file) => file.primary) ?? version.files[0] ?? null;
}

function isFileUsable(file: CatalogueFile | null, fileUsable: FileUsable): file is CatalogueFile {
  return file !== null && file.url !== "" && file.sizeBytes > 0 && fileUsable(file);
}

export interface ChosenBuild {
  version: CatalogueVersion;
  file: CatalogueFile;
}

export interface BuildTarget {
  loader?: string | undefined;
  mcVersion?: string | undefined;
}

/** The versions of a project for the target, best first. */
export async function sortedVersions(
  client: CatalogueClient,
  reference: string,
  target: BuildTarget,
): Promise<CatalogueVersion[]> {
  const versions = await client.listVersions(reference, {
    ...(target.loader ? { loaders: [target.loader] } : {}),
    ...(target.mcVersion ? { gameVersions: [target.mcVersion] } : {}),
  });
  return [...versions].sort(compareBuilds);
}

/**
 * The builds whose candidate file is usable, in the given order. A build whose primary file
 * fails is skipped even when another of its files would pass.
 */
export function usableBuilds(versions: readonly CatalogueVersion[], fileUsable: FileUsable): ChosenBuild[] {
  const builds: ChosenBuild[] = [];
  for (const version of versions) {
    const file = candidateFile(version);
    if (isFileUsable(file, fileUsable)) builds.push({ version, file });
  }
  return builds;
}

/**
 * Whether some build would have matched but its author forbids downloads by other launchers: the
 * catalogue then lists it without a download address.
 */
export function hasWithheldBuild(versions: readonly CatalogueVersion[]): boolean {
  return versions.some((version) => candidateFile(version)?.url === "");
}

/** The best usable build of a project for the target, or null. */
export async function pickBuild(
  client: CatalogueClient,
  reference: string,
  target: BuildTarget,
  fileUsable: FileUsable,
): Promise<ChosenBuild | null> {
  return usableBuilds(await sortedVersions(client, reference, target), fileUsable)[0] ?? null;
}

type ProjectFields = Pick<CatalogueProject, "projectId" | "slug" | "title" | "iconUrl">;

/** The entry the adapter makes for a chosen build; every such entry is required. */
export function entryForBuild(
  provider: ModProviderId,
  project: ProjectFields,
  build: ChosenBuild,
  reason: string,
): ModEntry {
  return modEntryFromBuild({ ...project, provider }, build.version, build.file, true, reason);
}
