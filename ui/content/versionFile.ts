// Reading the answers of the game's version services into artifacts and command-line pieces:
// a Mojang version file, its asset index, and a Fabric or Quilt loader profile.

import { isRecord, textList, withoutTrailingSlash, type JsonRecord } from "../shell/jsonReaders";
import type { ArtifactDto } from "./installTypes";
import type { LauncherTarget } from "./launchTarget";
import { mavenClassifier, mavenPath } from "./maven";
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
}

/** The artifacts and lists of a Mojang version file for one platform. */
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
  const libraries = Array.isArray(file.libraries) ? file.libraries : [];
  for (const library of libraries) {
    if (!isRecord(library) || !rulesAllow(library.rules, target)) continue;
    const name = text(library.name) ?? "";
    const libraryDownloads = isRecord(library.downloads) ? library.downloads : {};
    const main = libraryDownloads.artifact;
    if (isRecord(main)) {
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
      if (isRecord(download)) {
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
  return {
    artifacts,
    classpath,
    mainClass,
    javaMajor: typeof javaVersion === "number" && Number.isInteger(javaVersion) && javaVersion > 0 ? javaVersion : 0,
    assetIndex,
    jvmArgs,
    gameArgs,
  };
}

/** The asset index itself, then one artifact per distinct object hash, in index order. */
export function readAssetIndex(index: unknown, ref: AssetIndexRef, assetsBaseUrl: string): ArtifactDto[] {
  const base = withoutTrailingSlash(assetsBaseUrl);
  const out: ArtifactDto[] = [artifact("asset", `assets/indexes/${ref.id}.json`, ref.url, ref.size, ref.sha1)];
  const objects = isRecord(index) && isRecord(index.objects) ? index.objects : null;
  if (!objects) throw new Error(`The asset index ${ref.id} has no objects.`);
  const seen = new Set<string>();
  for (const name of Object.keys(objects)) {
    const object = objects[name];
    const hash = isRecord(object) ? text(object.hash) : undefined;
    if (!hash || hash.length < 2) throw new Error(`The asset index ${ref.id} lists ${name} without a hash.`);
    if (seen.has(hash)) continue;
    seen.add(hash);
    const prefix = hash.slice(0, 2);
    out.push(artifact("asset", `assets/objects/${prefix}/${hash}`, `${base}/${prefix}/${hash}`, (object as JsonRecord).size, hash));
  }
  return out;
}

export interface LoaderProfileParts {
  artifacts: ArtifactDto[];
  classpath: string[];
  mainClass: string;
  jvmArgs: string[];
  gameArgs: string[];
}

/** The libraries and lists of a Fabric or Quilt loader profile. */
export function readLoaderProfile(profile: unknown, defaultRepository: string): LoaderProfileParts {
  if (!isRecord(profile)) throw new Error("The loader profile is not an object.");
  const artifacts: ArtifactDto[] = [];
  const classpath: string[] = [];
  const libraries = Array.isArray(profile.libraries) ? profile.libraries : [];
  for (const library of libraries) {
    const name = isRecord(library) ? text(library.name) : undefined;
    if (!name) throw new Error("The loader profile lists a library without a name.");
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
  return { artifacts, classpath, mainClass, jvmArgs: textList(args.jvm) ?? [], gameArgs: textList(args.game) ?? [] };
}
