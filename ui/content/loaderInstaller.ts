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
  /** "" for an installer of the older kind, which names its version id itself. */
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

/**
 * Forge for Minecraft 1.6.4 to 1.12.2 (on 1.12.2 the builds before 14.23.5.2851) comes as an
 * installer of the older kind: it carries its own version profile and universal jar, names its
 * own version id and has no headless client install. The native side checks the same rule.
 */
export function expectsOwnProfileInstaller(loader: string, minecraftVersion: string, build: string): boolean {
  if (loader !== "forge") return false;
  const mc = /^1\.(\d+)(?:\.(\d+))?$/.exec(minecraftVersion);
  if (!mc) return false;
  const minor = Number(mc[1]);
  const patch = mc[2] === undefined ? 0 : Number(mc[2]);
  if (minor === 6) return patch >= 4;
  if (minor < 6 || minor > 12) return false;
  if (minor === 12 && patch === 2) {
    const numbers: number[] = [];
    for (const part of build.split(".")) {
      if (!/^\d{1,9}$/.test(part)) break;
      numbers.push(Number(part));
    }
    const last = [14, 23, 5, 2851];
    for (let i = 0; i < last.length; i += 1) {
      const n = numbers[i] ?? 0;
      if (n !== last[i]) return n < (last[i] as number);
    }
    return false;
  }
  return true;
}

/**
 * A build of the older kind and the suffix it may be named with: some builds were published as
 * "{mc}-{build}-{suffix}", the suffix "{mc}" itself or another plain one ("mc172", "1.10.0").
 */
function splitPublishedSuffix(version: string): { build: string; suffix: string } {
  const dash = version.indexOf("-");
  const suffix = dash > 0 ? version.slice(dash + 1) : "";
  return /^[A-Za-z0-9.]+$/.test(suffix) ? { build: version.slice(0, dash), suffix } : { build: version, suffix: "" };
}

/**
 * The library coordinates under which an installer of the older kind places its universal jar:
 * Forge's artifact at the published version, or (Minecraft 1.6) the old minecraftforge artifact
 * at the bare build. Its file comes out of the installer, never from a download.
 */
export function ownProfileForgeJars(mavenVersion: string, build: string): string[] {
  return [`net.minecraftforge:forge:${mavenVersion}`, `net.minecraftforge:minecraftforge:${build}`];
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
  if (expectsOwnProfileInstaller(loader, minecraftVersion, stripped)) {
    // The published version is read from the repository's metadata (see resolveLoaderInstaller).
    const { build, suffix } = splitPublishedSuffix(stripped);
    const mavenVersion = suffix ? `${minecraftVersion}-${build}-${suffix}` : `${minecraftVersion}-${build}`;
    return {
      strippedVersion: build,
      mavenVersion,
      versionId: "",
      url: `${repository}/${mavenPath(`${group}:forge:${mavenVersion}:installer`)}`,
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

/** The versions a Maven repository's maven-metadata.xml lists. */
export function mavenMetadataVersions(xml: string): Set<string> {
  const versions = new Set<string>();
  for (const match of xml.matchAll(/<version>\s*([^<\s]+)\s*<\/version>/g)) versions.add(match[1] as string);
  return versions;
}

/**
 * The version an older Forge build is published under, read from the repository's list: the one
 * entry "{mc}-{build}" or "{mc}-{build}-{suffix}", or exactly the suffixed version the loadout
 * names. Asked before anything is downloaded, so a build without an installer is said in words
 * rather than as a missing file.
 */
async function publishedOwnProfileVersion(
  http: VersionHttp,
  repositories: InstallerRepositories,
  minecraftVersion: string,
  build: string,
  named: string,
): Promise<string> {
  const metadataUrl = `${withoutTrailingSlash(repositories.forgeMavenBaseUrl)}/net/minecraftforge/forge/maven-metadata.xml`;
  const published = mavenMetadataVersions(await http.getText(metadataUrl));
  const plain = `${minecraftVersion}-${build}`;
  const matches = [...published].filter((version) =>
    named !== plain ? version === named : version === plain || version.startsWith(`${plain}-`),
  );
  if (matches.length === 1) return matches[0] as string;
  if (matches.length > 1) {
    throw new Error(
      `Forge ${build} for Minecraft ${minecraftVersion} is published more than once (${matches.join(", ")}): name the build with its suffix.`,
    );
  }
  const label = named !== plain ? named.slice(minecraftVersion.length + 1) : build;
  throw new Error(`Forge ${label} has no installer for Minecraft ${minecraftVersion}: the Forge repository publishes no such build.`);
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
  let coordinates = installerCoordinates(loader, minecraftVersion, loaderVersion, repositories);
  if (coordinates.versionId === "") {
    const mavenVersion = await publishedOwnProfileVersion(
      http,
      repositories,
      minecraftVersion,
      coordinates.strippedVersion,
      coordinates.mavenVersion,
    );
    const repository = withoutTrailingSlash(repositories.forgeMavenBaseUrl);
    coordinates = { ...coordinates, mavenVersion, url: `${repository}/${mavenPath(`net.minecraftforge:forge:${mavenVersion}:installer`)}` };
  }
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
    // The older installers name their profile themselves: the request names none.
    profilePath: coordinates.versionId === "" ? "" : `versions/${coordinates.versionId}/${coordinates.versionId}.json`,
    ...(coordinates.versionId === ""
      ? { ownProfile: { forgeJars: ownProfileForgeJars(coordinates.mavenVersion, coordinates.strippedVersion) } }
      : {}),
  };
}
