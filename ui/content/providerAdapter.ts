// The provider adapter: one catalogue client behind the operations the screens and the
// compatibility check use. It is the only place where a build is chosen and a file judged
// usable.

import type { CatalogueFile, CatalogueVersion } from "../loadout/catalogueRecords";
import { fileNameProblem, loaderLabel } from "../loadout/providers";
import type { ModProviderId } from "../shell/modEntry";
import type { CatalogueClient, CompatibleBuild, FileUsable, ModProvider } from "./catalogueTypes";
import { DependencyResolutionError, resolveRequiredDependencies } from "./dependencyResolution";
import {
  candidateFile,
  capitalize,
  entryForBuild,
  hasWithheldBuild,
  pickBuild,
  sortedVersions,
  usableBuilds,
} from "./providerBuilds";

export interface ModProviderParts {
  id: ModProviderId;
  label: string;
  /** Called for every operation; may throw when the catalogue is not available. */
  client: () => CatalogueClient;
  fileUsable: FileUsable;
}

// A catalogue's file name becomes a path in the instance's mods folder, so it must be one plain
// file name there, whatever the catalogue says.
function hasPlainName(file: CatalogueFile): boolean {
  return fileNameProblem(file.filename) === null;
}

/** Modrinth builds are installed only with both digests known. */
export const modrinthFileUsable: FileUsable = (file: CatalogueFile) =>
  file.hashSha1 !== "" && file.hashSha512 !== "" && hasPlainName(file);

/** CurseForge publishes no SHA-512; its SHA-1 is required. */
export const curseforgeFileUsable: FileUsable = (file: CatalogueFile) => file.hashSha1 !== "" && hasPlainName(file);

/** Whether some build has a downloadable file whose name could not be installed as it stands. */
function hasMisnamedBuild(versions: readonly CatalogueVersion[]): boolean {
  return versions.some((version) => {
    const file = candidateFile(version);
    return file !== null && file.url !== "" && !hasPlainName(file);
  });
}

export function createModProvider(parts: ModProviderParts): ModProvider {
  const { id, label, fileUsable } = parts;

  return {
    id,
    label,

    async search({ query, loader, mcVersion }) {
      const page = await parts.client().searchProjects({
        query,
        projectTypes: ["mod"],
        ...(loader ? { loaders: [loader] } : {}),
        ...(mcVersion ? { gameVersions: [mcVersion] } : {}),
        clientSide: ["required", "optional"],
        serverSide: ["optional", "unsupported", "unknown"],
        limit: 20,
      });
      return page.hits;
    },

    async listCompatibleVersions({ mod, loader, mcVersion }) {
      const client = parts.client();
      const versions = await sortedVersions(client, mod.projectId || mod.slug, { loader, mcVersion });
      const builds = usableBuilds(versions, fileUsable);
      if (builds.length === 0 && hasWithheldBuild(versions)) {
        throw new DependencyResolutionError(
          `The author of ${mod.title} does not allow launchers to download its ${loaderLabel(loader)} builds for Minecraft ${mcVersion}.`,
        );
      }
      if (builds.length === 0 && hasMisnamedBuild(versions)) {
        throw new DependencyResolutionError(
          `${mod.title} cannot be installed: its ${loaderLabel(loader)} builds for Minecraft ${mcVersion} have no plain file name.`,
        );
      }
      return builds.map(
        (build): CompatibleBuild => ({
          entry: entryForBuild(id, mod, build, mod.reason),
          versionType: build.version.versionType,
          gameVersions: build.version.gameVersions,
          publishedAt: build.version.publishedAt,
        }),
      );
    },

    async resolveForInstall({ project, loader, mcVersion, coveredProjectIds }) {
      const client = parts.client();
      const build = await pickBuild(client, project.slug || project.projectId, { loader, mcVersion }, fileUsable);
      if (!build) return null;
      const dependencies = await resolveRequiredDependencies({
        provider: id,
        client,
        fileUsable,
        rootTitle: project.title,
        rootProjectId: project.projectId,
        rootVersion: build.version,
        loader,
        mcVersion,
        coveredProjectIds,
      });
      return { entry: entryForBuild(id, project, build, ""), dependencies };
    },

    async resolveVersionDependencies({ mod, versionId, loader, mcVersion, coveredProjectIds }) {
      const client = parts.client();
      const version = await client.getVersion(versionId);
      // A build that names no loader at all (usual in the 1.12.2 era) was made for any of them.
      const loaderMissing = Boolean(loader) && version.loaders.length > 0 && !version.loaders.includes(loader as string);
      const gameMissing = Boolean(mcVersion) && !version.gameVersions.includes(mcVersion as string);
      if (loaderMissing || gameMissing) {
        throw new DependencyResolutionError(
          `${mod.title} ${version.versionNumber} is not compatible with ${capitalize(loader)} ${mcVersion ?? ""}.`,
        );
      }
      return resolveRequiredDependencies({
        provider: id,
        client,
        fileUsable,
        rootTitle: mod.title,
        rootProjectId: mod.projectId,
        rootVersion: version,
        loader,
        mcVersion,
        coveredProjectIds,
      });
    },
  };
}
