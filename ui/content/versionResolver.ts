// Resolves a Minecraft version and its loader into the exact files and command-line pieces an
// instance needs. Nothing is cached: every launch asks the services again.

import { buildSettings, type BuildSettings } from "../shell/buildSettings";
import { withoutTrailingSlash } from "../shell/jsonReaders";
import type { ArtifactDto, ResolvedVersion } from "./installTypes";
import { defaultLauncherTarget, type LauncherTarget } from "./launchTarget";
import { isInstallerLoader, resolveLoaderInstaller } from "./loaderInstaller";
import { artifactsWithoutReplaced, classpathWithoutReplaced } from "./loaderLibraries";
import { readAssetIndex, readLoaderProfile, readVersionFile } from "./versionFile";
import type { VersionHttp } from "./versionHttp";

export interface VersionRequest {
  minecraftVersion: string;
  loader: string;
  loaderVersion: string;
}

export interface VersionResolver {
  resolve(request: VersionRequest): Promise<ResolvedVersion>;
}

/** The service bases resolution uses (build settings, shared with the native allow list). */
type VersionServices = Pick<
  BuildSettings,
  | "mojangMetaBaseUrl"
  | "mojangAssetsBaseUrl"
  | "fabricMetaBaseUrl"
  | "quiltMetaBaseUrl"
  | "fabricMavenBaseUrl"
  | "forgeMavenBaseUrl"
  | "neoforgeMavenBaseUrl"
>;

const SUPPORTED_LOADERS = new Set(["vanilla", "fabric", "quilt", "forge", "neoforge"]);

function versionUrl(manifest: unknown, minecraftVersion: string): string {
  const versions =
    typeof manifest === "object" && manifest !== null ? (manifest as { versions?: unknown }).versions : undefined;
  if (Array.isArray(versions)) {
    for (const version of versions) {
      if (typeof version !== "object" || version === null) continue;
      const { id, url } = version as { id?: unknown; url?: unknown };
      if (id === minecraftVersion) {
        if (typeof url !== "string" || url.length === 0) break;
        return url;
      }
    }
  }
  throw new Error(`Unknown Minecraft version: ${minecraftVersion}`);
}

function uniquePaths(paths: string[]): string[] {
  return [...new Set(paths)];
}

/** Resolves one version; the loader is checked before anything is requested. */
export async function resolveVersion(
  http: VersionHttp,
  target: LauncherTarget,
  request: VersionRequest,
  services: VersionServices = buildSettings,
): Promise<ResolvedVersion> {
  const { minecraftVersion, loader, loaderVersion } = request;
  if (!SUPPORTED_LOADERS.has(loader)) {
    throw new Error(`Loader "${loader}" is not supported by Vantor Launcher.`);
  }
  const manifest = await http.getJson(`${withoutTrailingSlash(services.mojangMetaBaseUrl)}/mc/game/version_manifest_v2.json`);
  const file = readVersionFile(await http.getJson(versionUrl(manifest, minecraftVersion)), target, minecraftVersion);
  const { artifacts: assets, gameAssetsDir } = readAssetIndex(
    await http.getJson(file.assetIndex.url),
    file.assetIndex,
    services.mojangAssetsBaseUrl,
  );

  const base: ResolvedVersion = {
    artifacts: [],
    mainClass: file.mainClass,
    classpath: uniquePaths(file.classpath),
    assetIndexId: file.assetIndex.id,
    javaMajor: file.javaMajor,
    jvmArgs: file.jvmArgs,
    gameArgs: file.gameArgs,
    versionType: file.versionType,
    gameAssetsDir,
  };
  // Every loader profile inherits from this version and keeps its log configuration.
  if (file.logging) base.logging = file.logging;

  if (isInstallerLoader(loader)) {
    const spec = await resolveLoaderInstaller(http, loader, minecraftVersion, loaderVersion, services);
    return { ...base, artifacts: [...file.artifacts, ...assets, spec.artifact], loaderInstaller: spec };
  }

  if (loader === "fabric" || loader === "quilt") {
    const meta = loader === "fabric" ? `${withoutTrailingSlash(services.fabricMetaBaseUrl)}/v2` : `${withoutTrailingSlash(services.quiltMetaBaseUrl)}/v3`;
    const profileUrl = `${meta}/versions/loader/${encodeURIComponent(minecraftVersion)}/${encodeURIComponent(loaderVersion)}/profile/json`;
    const profile = readLoaderProfile(await http.getJson(profileUrl), services.fabricMavenBaseUrl);
    const versionArtifacts = artifactsWithoutReplaced(file.artifacts, profile.libraryKeys);
    const artifacts: ArtifactDto[] = [...versionArtifacts, ...profile.artifacts, ...assets];
    return {
      ...base,
      artifacts,
      mainClass: profile.mainClass || file.mainClass,
      classpath: uniquePaths([...profile.classpath, ...classpathWithoutReplaced(file.classpath, profile.libraryKeys)]),
      jvmArgs: [...file.jvmArgs, ...profile.jvmArgs],
      gameArgs: [...file.gameArgs, ...profile.gameArgs],
    };
  }

  return { ...base, artifacts: [...file.artifacts, ...assets] };
}

/** The resolver of one launch, over the pipeline's HTTP port and the launcher's platform. */
export function createVersionResolver(
  http: VersionHttp,
  target: LauncherTarget = defaultLauncherTarget(),
  services: VersionServices = buildSettings,
): VersionResolver {
  return { resolve: (request) => resolveVersion(http, target, request, services) };
}
