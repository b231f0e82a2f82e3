// Reading the answers of the game's version services into artifacts and command-line pieces:
// a Mojang version file, its asset index, and a Fabric or Quilt loader profile.

import { isRecord, textList, withoutTrailingSlash, type JsonRecord } from "../shell/jsonReaders";
import type { ArtifactDto, LoggingConfig } from "./installTypes";
import type { LauncherTarget } from "./launchTarget";
import { isSha1Hex, libraryKey, mavenClassifier, mavenPath } from "./maven";
import { resolveArguments, rulesAllow, splitLegacyArguments } from "./rules";

function text(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

function size(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : 0;
}

function artifact(kind: ArtifactDto["kind"], path: string, url: string, sizeBytes: unknown, sha1: unknown): ArtifactDto {
  const out: ArtifactDto = { kind, path, url, sizeBytes: size(sizeBytes) };
  if (typeof sha1 === "string" && sha1.length > 0) out.sha1 = sha1;
  return out;
}

/**
 * JVM arguments for versions before 1.13, whose files carry no argument lists of their own:
 * what those versions were always started with, so that natives and the class path reach them.
 */
export const LEGACY_JVM_ARGS: readonly string[] = Object.freeze([
  "-Djava.library.path=${natives_directory}",
  "-cp",
  "${classpath}",
]);

// The configuration's id becomes a file name under a fixed folder of the instance: a plain name
// only, so that no version file can place it (or have the game read it) anywhere else.
const PLAIN_FILE_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;

/** Where the game's log configurations are kept in an instance. */
const LOG_CONFIGS_DIR = "assets/log_configs";

export interface AssetIndexRef {
  id: string;
  url: string;
  sha1?: string;
  size: number;
}

export interface VersionFileParts {
  /** The client, then the libraries in file order. */
  artifacts: ArtifactDto[];
  classpath: string[];
  mainClass: string;
  javaMajor: number;
  assetIndex: AssetIndexRef;
  jvmArgs: string[];
  gameArgs: string[];
  /** The file's `type` (release, snapshot, old_beta, …). */
  versionType: string;
  /** The client log configuration, whose file is the last of `artifacts`; absent when the file names none. */
  logging?: LoggingConfig;
}

/**
 * The client log configuration of a version file (`logging.client`) and its file as an artifact;
 * null for a version without one. One that is named but cannot be used is refused rather than
 * left out: without it, the versions that carry one can be taken over through their log.
 */
function readLogging(file: JsonRecord, minecraftVersion: string): { config: LoggingConfig; artifact: ArtifactDto } | null {
  const logging = isRecord(file.logging) ? file.logging : null;
  if (!logging || logging.client === undefined || logging.client === null) return null;
  const unusable = () => new Error(`The version file of Minecraft ${minecraftVersion} names a log configuration that cannot be used.`);
  const client = logging.client;
  if (!isRecord(client) || !isRecord(client.file)) throw unusable();
  const argument = text(client.argument);
  const { id, url, sha1, size } = client.file;
  if (!argument || typeof url !== "string" || !url || typeof sha1 !== "string" || !isSha1Hex(sha1)) throw unusable();
  if (typeof id !== "string" || !PLAIN_FILE_NAME.test(id)) {
    throw new Error(`The version file of Minecraft ${minecraftVersion} names the log configuration "${String(id)}", which is not a plain file name.`);
  }
  const path = `${LOG_CONFIGS_DIR}/${id}`;
  return { config: { argument, path }, artifact: artifact("asset", path, url, size, sha1) };
}

/**
 * The artifacts and lists of a Mojang version file for one platform. A library named twice (some
 * files list one once plain and once with its natives) is taken where it first appears.
 */
export function readVersionFile(file: unknown, target: LauncherTarget, minecraftVersion: string): VersionFileParts {
  const missing = (what: string) => new Error(`The version file of Minecraft ${minecraftVersion} has no ${what}.`);
  if (!isRecord(file)) throw missing("content");
  const downloads = isRecord(file.downloads) ? file.downloads : {};
  const client = downloads.client;
  if (!isRecord(client) || !text(client.url)) throw missing("client download");
  const mainClass = text(file.mainClass);
  if (!mainClass) throw missing("main class");
  const index = file.assetIndex;
  if (!isRecord(index) || !text(index.id) || !text(index.url)) throw missing("asset index");

  const artifacts: ArtifactDto[] = [artifact("client", "client.jar", client.url as string, client.size, client.sha1)];
  const classpath: string[] = [];
  const seen = new Set<string>();
  // An unnamed library cannot be told apart from another, so it is never taken for a repeat.
  const firstTime = (name: string, classifier?: string) => {
    if (name === "") return true;
    const key = libraryKey(name, classifier);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  };
  const libraries = Array.isArray(file.libraries) ? file.libraries : [];
  for (const library of libraries) {
    if (!isRecord(library) || !rulesAllow(library.rules, target)) continue;
    const name = text(library.name) ?? "";
    const libraryDownloads = isRecord(library.downloads) ? library.downloads : {};
    const main = libraryDownloads.artifact;
    if (isRecord(main) && firstTime(name)) {
      const path = text(main.path);
      const url = text(main.url);
      if (!path || !url) throw missing(`download for the library ${name}`);
      const kind = mavenClassifier(name).startsWith("natives") ? "natives" : "library";
      artifacts.push(artifact(kind, `libraries/${path}`, url, main.size, main.sha1));
      classpath.push(`libraries/${path}`);
    }
    const natives = isRecord(library.natives) ? text(library.natives[target.os]) : undefined;
    const classifiers = libraryDownloads.classifiers;
    if (natives !== undefined && isRecord(classifiers)) {
      const key = natives.replace("${arch}", target.arch === "x86" ? "32" : "64");
      const download = Object.hasOwn(classifiers, key) ? classifiers[key] : undefined;
      if (isRecord(download) && firstTime(name, key)) {
        const path = text(download.path);
        const url = text(download.url);
        if (!path || !url) throw missing(`${key} download for the library ${name}`);
        artifacts.push(artifact("natives", `libraries/${path}`, url, download.size, download.sha1));
      }
    }
  }
  classpath.push("client.jar");

  const javaVersion = isRecord(file.javaVersion) ? file.javaVersion.majorVersion : undefined;
  let jvmArgs: string[];
  let gameArgs: string[];
  if (isRecord(file.arguments)) {
    jvmArgs = resolveArguments(file.arguments.jvm, target);
    gameArgs = resolveArguments(file.arguments.game, target);
  } else {
    jvmArgs = [...LEGACY_JVM_ARGS];
    const legacy = text(file.minecraftArguments);
    gameArgs = legacy ? splitLegacyArguments(legacy) : [];
  }

  const assetIndex: AssetIndexRef = { id: index.id as string, url: index.url as string, size: size(index.size) };
  if (text(index.sha1)) assetIndex.sha1 = index.sha1 as string;
  const logging = readLogging(file, minecraftVersion);
  if (logging) artifacts.push(logging.artifact);
  return {
    ...(logging ? { logging: logging.config } : {}),
    artifacts,
    classpath,
    mainClass,
    javaMajor: typeof javaVersion === "number" && Number.isInteger(javaVersion) && javaVersion > 0 ? javaVersion : 0,
    assetIndex,
    jvmArgs,
    gameArgs,
    versionType: text(file.type) || "release",
  };
}

export interface AssetParts {
  artifacts: ArtifactDto[];
  /** The instance folder the game reads its assets from by name (its `${game_assets}`). */
  gameAssetsDir: string;
}

/**
 * Where an index wants its objects under their own names: a "virtual" index (the legacy one of
 * 1.6 to 1.7.2) in assets/virtual/{id}, a "map_to_resources" one (before 1.6) in the game
 * directory's resources folder. Newer indexes are read by hash alone.
 */
function namedAssetsDir(index: JsonRecord, id: string): string | null {
  if (index.map_to_resources === true) return "resources";
  if (index.virtual === true) return `assets/virtual/${id}`;
  return null;
}

/**
 * The asset index itself, then one artifact per distinct object hash, in index order; for an
 * index that wants its objects by name, then every object again at its named path (same address
 * and digest, so it is verified and kept like any other file).
 */
export function readAssetIndex(index: unknown, ref: AssetIndexRef, assetsBaseUrl: string): AssetParts {
  const base = withoutTrailingSlash(assetsBaseUrl);
  const out: ArtifactDto[] = [artifact("asset", `assets/indexes/${ref.id}.json`, ref.url, ref.size, ref.sha1)];
  const objects = isRecord(index) && isRecord(index.objects) ? index.objects : null;
  if (!objects) throw new Error(`The asset index ${ref.id} has no objects.`);
  const named = namedAssetsDir(index as JsonRecord, ref.id);
  const copies: ArtifactDto[] = [];
  const seen = new Set<string>();
  for (const name of Object.keys(objects)) {
    const object = objects[name];
    const hash = isRecord(object) ? text(object.hash) : undefined;
    if (!hash || hash.length < 2) throw new Error(`The asset index ${ref.id} lists ${name} without a hash.`);
    const prefix = hash.slice(0, 2);
    const url = `${base}/${prefix}/${hash}`;
    const size = (object as JsonRecord).size;
    if (named !== null) copies.push(artifact("asset", `${named}/${name}`, url, size, hash));
    if (seen.has(hash)) continue;
    seen.add(hash);
    out.push(artifact("asset", `assets/objects/${prefix}/${hash}`, url, size, hash));
  }
  return { artifacts: [...out, ...copies], gameAssetsDir: named ?? "assets" };
}

export interface LoaderProfileParts {
  artifacts: ArtifactDto[];
  /** The identities (group, artifact, classifier) of the loader's libraries. */
  libraryKeys: Set<string>;
  classpath: string[];
  mainClass: string;
  jvmArgs: string[];
  gameArgs: string[];
}

/** The libraries and lists of a Fabric or Quilt loader profile; a repeated library counts once. */
export function readLoaderProfile(profile: unknown, defaultRepository: string): LoaderProfileParts {
  if (!isRecord(profile)) throw new Error("The loader profile is not an object.");
  const artifacts: ArtifactDto[] = [];
  const classpath: string[] = [];
  const libraryKeys = new Set<string>();
  const libraries = Array.isArray(profile.libraries) ? profile.libraries : [];
  for (const library of libraries) {
    const name = isRecord(library) ? text(library.name) : undefined;
    if (!name) throw new Error("The loader profile lists a library without a name.");
    const key = libraryKey(name);
    if (libraryKeys.has(key)) continue;
    libraryKeys.add(key);
    const lib = library as JsonRecord;
    let repository = text(lib.url) || defaultRepository;
    if (!repository.endsWith("/")) repository += "/";
    const relative = mavenPath(name);
    const path = `libraries/${relative}`;
    artifacts.push(artifact("loader", path, repository + relative, lib.size, lib.sha1));
    classpath.push(path);
  }
  const main = profile.mainClass;
  const mainClass = typeof main === "string" ? main : isRecord(main) ? (text(main.client) ?? "") : "";
  const args = isRecord(profile.arguments) ? profile.arguments : {};
  return {
    artifacts,
    libraryKeys,
    classpath,
    mainClass,
    jvmArgs: textList(args.jvm) ?? [],
    gameArgs: textList(args.game) ?? [],
  };
}
