// A loader brings its own copies of libraries the game version lists too (ASM for Fabric; log4j
// and jopt-simple for older Forge), often at other versions. Two copies of one library on the
// class path make a loader refuse to start, so the loader's copy stays and the version's leaves.

import { buildSettings, type BuildSettings } from "../shell/buildSettings";
import { isRecord, type JsonRecord } from "../shell/jsonReaders";
import type { ArtifactDto } from "./installTypes";
import type { LauncherTarget } from "./launchTarget";
import { isSha1Hex, libraryKey, libraryKeyOfPath, mavenPath } from "./maven";
import { rulesAllow } from "./rules";

/** Whether an instance path is a library jar that one of the loader's libraries replaces. */
export function replacedByLoader(path: string, loaderKeys: ReadonlySet<string>): boolean {
  const key = libraryKeyOfPath(path);
  return key !== null && loaderKeys.has(key);
}

/** The version's class path without the libraries the loader replaces. */
export function classpathWithoutReplaced(classpath: readonly string[], loaderKeys: ReadonlySet<string>): string[] {
  return classpath.filter((path) => !replacedByLoader(path, loaderKeys));
}

/** The version's artifacts without the library and natives jars the loader replaces. */
export function artifactsWithoutReplaced(artifacts: readonly ArtifactDto[], loaderKeys: ReadonlySet<string>): ArtifactDto[] {
  return artifacts.filter(
    (artifact) => !((artifact.kind === "library" || artifact.kind === "natives") && replacedByLoader(artifact.path, loaderKeys)),
  );
}

/** The repositories an older Forge profile's libraries are fetched from (build settings). */
export type OwnProfileRepositories = Pick<BuildSettings, "mojangLibrariesBaseUrl" | "forgeMavenBaseUrl" | "mavenCentralBaseUrl">;

/**
 * The addresses older Forge profiles give for the Forge repository: today's, as the re-published
 * installers name it, and the one the installers had before, by either scheme.
 */
const FORGE_MAVEN_ADDRESS = /^(?:https:\/\/maven\.minecraftforge\.net|https?:\/\/files\.minecraftforge\.net\/maven)\/?$/;

/**
 * Libraries the Forge repository serves only as Pack200 archives (".jar.pack.xz") without a
 * published digest: the Scala and typesafe builds of the 1.7.10 to 1.12.2 profiles. Maven
 * Central has them at the same coordinates as plain jars.
 */
function servedOnlyPacked(name: string): boolean {
  return name.startsWith("org.scala-lang:") || name.startsWith("org.scala-lang.plugins:") || name.startsWith("com.typesafe");
}

function joinBase(base: string, path: string): string {
  return `${base.replace(/\/+$/, "")}/${path.replace(/^\/+/, "")}`;
}

export interface OwnProfileLibraries {
  artifacts: ArtifactDto[];
  classpath: string[];
  /** Identities (group, artifact, classifier) of every library the profile brings. */
  libraryKeys: Set<string>;
}

/**
 * The libraries of an older Forge profile (`versionInfo` of its installer) for one platform, each
 * once: the universal jar the installer placed (on the class path, never downloaded), then every
 * library the client needs with its address and the digests it may have. Server-only entries
 * (`clientreq` false) are left out; `clientreq` true only meant that the old installer fetched the
 * file itself.
 */
export function planOwnProfileLibraries(
  profile: JsonRecord,
  forgeJars: readonly string[],
  target: LauncherTarget,
  repositories: OwnProfileRepositories = buildSettings,
): OwnProfileLibraries {
  const artifacts: ArtifactDto[] = [];
  const classpath: string[] = [];
  const libraryKeys = new Set<string>();
  const libraries = Array.isArray(profile.libraries) ? profile.libraries : [];
  for (const library of libraries) {
    if (!isRecord(library) || !rulesAllow(library.rules, target)) continue;
    const name = typeof library.name === "string" ? library.name : "";
    if (!name) throw new Error("The Forge profile lists a library without a name.");
    if (library.clientreq === false) continue;

    if (forgeJars.includes(name)) {
      const key = libraryKey(name);
      if (libraryKeys.has(key)) continue;
      libraryKeys.add(key);
      classpath.push(`libraries/${mavenPath(name)}`);
      continue;
    }

    // A library with natives is its natives jar alone, as the game's own old version files have it.
    let classifier: string | undefined;
    if (isRecord(library.natives)) {
      const native = library.natives[target.os];
      if (typeof native !== "string") continue;
      classifier = native.replace("${arch}", target.arch === "x86" ? "32" : "64");
    }
    const key = libraryKey(name, classifier);
    if (libraryKeys.has(key)) continue;
    libraryKeys.add(key);
    const coordinate = classifier === undefined ? name : `${name.split("@")[0]}:${classifier}`;
    const relative = mavenPath(coordinate);

    const url = typeof library.url === "string" ? library.url : undefined;
    let base: string;
    if (url === undefined || url === "") {
      base = repositories.mojangLibrariesBaseUrl;
    } else if (FORGE_MAVEN_ADDRESS.test(url)) {
      base = servedOnlyPacked(name) ? repositories.mavenCentralBaseUrl : repositories.forgeMavenBaseUrl;
    } else {
      throw new Error(`The Forge profile names the library ${name} at ${url}, a repository Vantor Launcher does not download from.`);
    }
    const artifact: ArtifactDto = {
      kind: classifier === undefined ? "loader" : "natives",
      path: `libraries/${relative}`,
      url: joinBase(base, relative),
      sizeBytes: 0,
    };
    // Maven Central's own published digest is the check for what comes from there; the profile's
    // checksums name Forge's repacked builds.
    if (base !== repositories.mavenCentralBaseUrl) {
      const digests = Array.isArray(library.checksums)
        ? library.checksums.filter((digest): digest is string => typeof digest === "string" && isSha1Hex(digest))
        : [];
      if (digests.length > 0) artifact.acceptedSha1s = digests.map((digest) => digest.toLowerCase());
    }
    artifacts.push(artifact);
    if (classifier === undefined) classpath.push(artifact.path);
  }
  return { artifacts, classpath, libraryKeys };
}

/**
 * The profile's artifacts, each that is the very file the game's version lists too (same path,
 * same address) carrying the game's SHA-1 and size as well: the profile's checksums stay as
 * further digests the file may have. Without the game's digest the download would fall back to
 * the repository's own published one, which the repository can change.
 */
export function withGameDigests(own: readonly ArtifactDto[], game: readonly ArtifactDto[]): ArtifactDto[] {
  const games = new Map<string, ArtifactDto>();
  for (const artifact of game) {
    if (artifact.kind === "library" || artifact.kind === "natives") games.set(artifact.path, artifact);
  }
  return own.map((artifact) => {
    const same = games.get(artifact.path);
    if (!same || same.url !== artifact.url || !same.sha1) return artifact;
    return { ...artifact, sha1: same.sha1, sizeBytes: same.sizeBytes };
  });
}
