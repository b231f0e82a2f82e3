// Forge and NeoForge come as installer jars on their official Maven repositories. This derives
// the installer's address, digest, size and the version id it will install; the native side
// recomputes the same coordinate from the same repository settings before it runs anything.

import { buildSettings, type BuildSettings } from "../shell/buildSettings";
import { withoutTrailingSlash } from "../shell/jsonReaders";
import type { LoaderInstallerSpecDto } from "./installTypes";
import { isSha1Hex, mavenPath } from "./maven";
import type { VersionHttp } from "./versionHttp";

export type InstallerLoader = "forge" | "neoforge";

export interface InstallerCoordinates {
  /** The loader version without the prefixes players and servers add to it. */
  strippedVersion: string;
  mavenVersion: string;
  versionId: string;
  url: string;
}

type InstallerRepositories = Pick<BuildSettings, "forgeMavenBaseUrl" | "neoforgeMavenBaseUrl">;

// Characters that would make the version step out of its path segment (or into a query) of
// the official repository address, and so name some other file there to run as an installer.
const NOT_IN_A_VERSION = /[/\\?#%\s]/;

export function isInstallerLoader(loader: string): loader is InstallerLoader {
  return loader === "forge" || loader === "neoforge";
}

/**
 * NeoForge's first line, for Minecraft 1.20.1 (47.1.x), kept Forge's artifact and version ids:
 * it is published as net.neoforged:forge:1.20.1-<version> and installs 1.20.1-forge-<version>.
 * Every later line is net.neoforged:neoforge:<version> and installs neoforge-<version>.
 */
export function isNeoForgeForgeLine(minecraftVersion: string): boolean {
  return minecraftVersion === "1.20.1";
}

function withoutForgePrefix(version: string, minecraftVersion: string): string {
  if (version.startsWith(`${minecraftVersion}-forge-`)) return version.slice(`${minecraftVersion}-forge-`.length);
  if (version.startsWith(`${minecraftVersion}-`)) return version.slice(`${minecraftVersion}-`.length);
  return version;
}

export function installerCoordinates(
  loader: InstallerLoader,
  minecraftVersion: string,
  loaderVersion: string,
  repositories: InstallerRepositories = buildSettings,
): InstallerCoordinates {
  const trimmed = loaderVersion.trim();
  const forgeNamed = loader === "forge" || isNeoForgeForgeLine(minecraftVersion);
  let stripped: string;
  if (forgeNamed) {
    stripped = withoutForgePrefix(trimmed, minecraftVersion);
  } else {
    stripped = trimmed.startsWith("neoforge-") ? trimmed.slice("neoforge-".length) : trimmed;
  }
  if (NOT_IN_A_VERSION.test(stripped) || stripped === "." || stripped === "..") {
    const label = loader === "neoforge" ? "NeoForge" : "Forge";
    throw new Error(`Loader version "${trimmed}" is not a ${label} version.`);
  }
  const repository =
    loader === "neoforge"
      ? `${withoutTrailingSlash(repositories.neoforgeMavenBaseUrl)}/releases`
      : withoutTrailingSlash(repositories.forgeMavenBaseUrl);
  const group = loader === "neoforge" ? "net.neoforged" : "net.minecraftforge";
  if (!forgeNamed) {
    return {
      strippedVersion: stripped,
      mavenVersion: stripped,
      versionId: `neoforge-${stripped}`,
      url: `${repository}/${mavenPath(`${group}:neoforge:${stripped}:installer`)}`,
    };
  }
  const mavenVersion = `${minecraftVersion}-${stripped}`;
  return {
    strippedVersion: stripped,
    mavenVersion,
    versionId: `${minecraftVersion}-forge-${stripped}`,
    url: `${repository}/${mavenPath(`${group}:forge:${mavenVersion}:installer`)}`,
  };
}

/** The digest in a Maven ".sha1" file: a bare digest, or one followed by a file name. */
export function parseMavenSha1(text: string): string {
  const digest = text.trim().split(/\s/, 1)[0] ?? "";
  if (!isSha1Hex(digest)) throw new Error("Installer Maven sha1 was not a valid SHA-1 digest.");
  return digest.toLowerCase();
}

function installerFileName(url: string): string {
  let segments: string[] = [];
  try {
    segments = new URL(url).pathname.split("/").filter((segment) => segment.length > 0);
  } catch {
    segments = [];
  }
  const name = segments[segments.length - 1];
  if (!name) throw new Error(`Installer URL has no file name: ${url}`);
  return name;
}

/** The installer spec of a Forge or NeoForge version, with its digest and size from the repository. */
export async function resolveLoaderInstaller(
  http: VersionHttp,
  loader: InstallerLoader,
  minecraftVersion: string,
  loaderVersion: string,
  repositories: InstallerRepositories = buildSettings,
): Promise<LoaderInstallerSpecDto> {
  const coordinates = installerCoordinates(loader, minecraftVersion, loaderVersion, repositories);
  const sha1 = parseMavenSha1(await http.getText(`${coordinates.url}.sha1`));
  const sizeBytes = (await http.getContentLength(coordinates.url)) ?? 0;
  const file = installerFileName(coordinates.url);
  return {
    loader,
    minecraftVersion,
    loaderVersion,
    versionId: coordinates.versionId,
    artifact: {
      kind: "installer",
      path: `installers/${loader}/${file}`,
      url: coordinates.url,
      sizeBytes,
      sha1,
    },
    profilePath: `versions/${coordinates.versionId}/${coordinates.versionId}.json`,
  };
}
