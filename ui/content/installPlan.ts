// The install plan: a loadout's resolved version plus its mods, and the plan after a Forge or
// NeoForge installer has written its version profile.

import { checkManifestRules, untrustedManifestError, type LoadoutManifest } from "../loadout/loadoutManifest";
import { trustedDownloadHref } from "../loadout/providers";
import { parseServerAddress } from "../loadout/serverAddress";
import { buildSettings } from "../shell/buildSettings";
import { isRecord, type JsonRecord } from "../shell/jsonReaders";
import type { ArtifactDto, InstallPlan, ResolvedVersion } from "./installTypes";
import { javaMajorForMinecraft } from "./javaMajor";
import type { LauncherTarget } from "./launchTarget";
import {
  artifactsWithoutReplaced,
  classpathWithoutReplaced,
  planOwnProfileLibraries,
  withGameDigests,
  type OwnProfileRepositories,
} from "./loaderLibraries";
import { libraryKey, mavenPath } from "./maven";
import { resolveArguments, rulesAllow, splitLegacyArguments } from "./rules";

export interface InstallPlanInput {
  manifest: LoadoutManifest;
  loadoutId: string;
  version: ResolvedVersion;
}

// Only two known digests can tell files apart. Without one, a repeated library path names the
// same Maven coordinate, which by Maven's rules is the same file wherever it is served from.
function sameFile(a: ArtifactDto, b: ArtifactDto): boolean {
  if (a.sha1 && b.sha1) return a.sha1.toLowerCase() === b.sha1.toLowerCase();
  return true;
}

/**
 * The artifacts with each path once, the first entry kept. A path listed twice for the same
 * file (version files list some libraries twice) is one download; two different files for one
 * path (two mods with one file name) cannot both be installed, and downloading both at once
 * would race on the file.
 */
export function uniqueArtifacts(artifacts: readonly ArtifactDto[]): ArtifactDto[] {
  const byPath = new Map<string, ArtifactDto>();
  const out: ArtifactDto[] = [];
  for (const artifact of artifacts) {
    const earlier = byPath.get(artifact.path);
    if (!earlier) {
      byPath.set(artifact.path, artifact);
      out.push(artifact);
    } else if (!sameFile(earlier, artifact)) {
      throw new Error(`Two different files would be installed at ${artifact.path}.`);
    }
  }
  return out;
}

export function buildInstallPlan({ manifest, loadoutId, version }: InstallPlanInput): InstallPlan {
  const check = checkManifestRules({
    mcVersion: manifest.mcVersion,
    loader: manifest.loader,
    loaderVersion: manifest.loaderVersion,
    mods: manifest.mods,
  });
  if (!check.ok) throw untrustedManifestError(check.errors);

  const mods: ArtifactDto[] = manifest.mods.map((mod) => ({
    kind: "mod",
    path: `mods/${mod.fileName}`,
    // The form whose host the rules checked, whatever text the caller's manifest carries.
    url: trustedDownloadHref(mod.downloadUrl) ?? mod.downloadUrl,
    sizeBytes: mod.fileSizeBytes,
    sha1: mod.sha1,
    sha512: mod.sha512,
  }));

  const plan: InstallPlan = {
    loadout: { id: loadoutId, name: manifest.name, summary: manifest.summary },
    minecraft: { version: manifest.mcVersion },
    versionName: manifest.mcVersion,
    loader: { kind: manifest.loader, version: manifest.loaderVersion },
    java: { major: version.javaMajor !== 0 ? version.javaMajor : javaMajorForMinecraft(manifest.mcVersion) },
    artifacts: uniqueArtifacts([...version.artifacts, ...mods]),
    mainClass: version.mainClass,
    classpath: version.classpath,
    assetIndexId: version.assetIndexId,
    jvmArgs: version.jvmArgs,
    gameArgs: version.gameArgs,
    versionType: version.versionType,
    gameAssetsDir: version.gameAssetsDir,
  };
  if (version.logging) plan.logging = version.logging;
  if (version.loaderInstaller) plan.loaderInstaller = version.loaderInstaller;
  const server = parseServerAddress(manifest.serverAddress);
  if (server) plan.server = server;
  return plan;
}

/**
 * The plan with the version profile that the loader installer answered folded in. Where the
 * profile names a library the version lists too, the profile's copy is the one the game gets.
 */
export function mergeInstalledProfile(
  plan: InstallPlan,
  profile: unknown,
  target: LauncherTarget,
  repositories: OwnProfileRepositories = buildSettings,
): InstallPlan {
  const spec = plan.loaderInstaller;
  if (!spec) return plan;
  const installed = isRecord(profile) ? profile : {};
  if (spec.ownProfile) return mergeOwnProfile(plan, installed, spec.ownProfile.forgeJars, target, repositories);
  const id = installed.id;
  if (id !== spec.versionId) {
    throw new Error(`Installed loader profile mismatch: expected ${spec.versionId}, got ${String(id)}.`);
  }
  const inherits = installed.inheritsFrom;
  if (typeof inherits === "string" && inherits !== plan.minecraft.version) {
    throw new Error(`Installed loader inherits ${inherits}, expected ${plan.minecraft.version}.`);
  }

  const libraries: string[] = [];
  const loaderKeys = new Set<string>();
  if (Array.isArray(installed.libraries)) {
    for (const library of installed.libraries) {
      if (!isRecord(library) || typeof library.name !== "string" || !library.name) continue;
      if (!rulesAllow(library.rules, target)) continue;
      const key = libraryKey(library.name);
      if (loaderKeys.has(key)) continue;
      loaderKeys.add(key);
      libraries.push(`libraries/${mavenPath(library.name)}`);
    }
  }

  const args = isRecord(installed.arguments) ? installed.arguments : null;
  // The module layer of modern Forge skips the jars named here; the client jar sits at the
  // instance's top as client.jar, not under the name the profile expects.
  const jvm = resolveArguments(args?.jvm, target).map((arg) =>
    arg.startsWith("-DignoreList=") ? `${arg},client.jar` : arg,
  );
  // Forge for versions before 1.13 carries the complete game command line (the vanilla one
  // plus its tweaker) in the older single-text form; it replaces the vanilla arguments.
  const legacy = !args && typeof installed.minecraftArguments === "string" ? installed.minecraftArguments : null;
  const gameArgs = legacy !== null ? splitLegacyArguments(legacy) : [...plan.gameArgs, ...resolveArguments(args?.game, target)];

  return {
    ...plan,
    versionName: spec.versionId,
    mainClass: typeof installed.mainClass === "string" ? installed.mainClass : plan.mainClass,
    artifacts: artifactsWithoutReplaced(plan.artifacts, loaderKeys),
    classpath: [...new Set([...libraries, ...classpathWithoutReplaced(plan.classpath, loaderKeys)])],
    jvmArgs: [...plan.jvmArgs, ...jvm],
    gameArgs,
  };
}

/**
 * The plan with the profile an older Forge installer carried (1.6.4 to 1.12.2): its id is the one
 * the installer named, its libraries join the plan (the profile's copy of a library the version
 * lists too replaces the version's), and its main class and complete game command line are taken
 * as given. Client jar, asset index, log configuration and Java stay the version's, with or
 * without `inheritsFrom`: an empty `logging` in the profile never replaces the game's.
 */
function mergeOwnProfile(
  plan: InstallPlan,
  installed: JsonRecord,
  forgeJars: readonly string[],
  target: LauncherTarget,
  repositories: OwnProfileRepositories,
): InstallPlan {
  const id = installed.id;
  if (typeof id !== "string" || id === "") {
    throw new Error(`Installed loader profile mismatch: the installer named no version id, got ${String(id)}.`);
  }
  const inherits = installed.inheritsFrom;
  if (typeof inherits === "string" && inherits !== plan.minecraft.version) {
    throw new Error(`Installed loader inherits ${inherits}, expected ${plan.minecraft.version}.`);
  }
  if (typeof installed.mainClass !== "string" || installed.mainClass === "") {
    throw new Error(`The Forge profile ${id} names no main class.`);
  }
  const own = planOwnProfileLibraries(installed, forgeJars, target, repositories);
  const legacy = typeof installed.minecraftArguments === "string" ? installed.minecraftArguments : null;
  return {
    ...plan,
    versionName: id,
    mainClass: installed.mainClass,
    artifacts: uniqueArtifacts([
      ...artifactsWithoutReplaced(plan.artifacts, own.libraryKeys),
      ...withGameDigests(own.artifacts, plan.artifacts),
    ]),
    classpath: [...new Set([...own.classpath, ...classpathWithoutReplaced(plan.classpath, own.libraryKeys)])],
    gameArgs: legacy !== null ? splitLegacyArguments(legacy) : plan.gameArgs,
  };
}
