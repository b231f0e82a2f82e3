// Records of the install plan: the files an instance needs, what the native side lists and
// what the loader installers are asked to run.

import type { ServerAddress } from "../loadout/serverAddress";

export type ArtifactKind = "client" | "library" | "natives" | "asset" | "loader" | "installer" | "mod";

/** One file to place in an instance; `path` is relative to the instance directory. */
export interface ArtifactDto {
  kind: ArtifactKind;
  path: string;
  url: string;
  /** The declared size; 0 when the service does not give one. */
  sizeBytes: number;
  sha1?: string;
  /** Digests any one of which the file may have; entries that are not 40 hex digits are ignored. */
  acceptedSha1s?: string[];
  sha512?: string;
}

/** One file of an instance as the native listing reports it. */
export interface InstanceFileEntry {
  path: string;
  sizeBytes: number;
  sha1?: string;
  /** The name's own bytes in base64, when it is not valid UTF-8: `path` then shows it but does not name it. */
  rawPath?: string;
}

export interface InstallerArtifactDto {
  kind: "installer";
  path: string;
  url: string;
  sizeBytes: number;
  sha1: string;
}

/** What the native loader installer runs and checks for Forge and NeoForge. */
export interface LoaderInstallerSpecDto {
  loader: "forge" | "neoforge";
  minecraftVersion: string;
  loaderVersion: string;
  versionId: string;
  artifact: InstallerArtifactDto;
  profilePath: string;
  /**
   * Present for an installer of the older kind (versionId and profilePath then ""). The page's
   * own record, ignored natively: the library coordinates of the universal jar the installer
   * places, which are on the class path but never downloaded.
   */
  ownProfile?: { forgeJars: string[] };
}

/**
 * The game's own log configuration: versions whose log4j can be taken over through a logged
 * chat message ship one that closes the hole, and the JVM argument that hands it to the game.
 */
export interface LoggingConfig {
  /** The version file's JVM argument, its ${path} still unreplaced. */
  argument: string;
  /** Where the configuration file lies, relative to the instance directory. */
  path: string;
}

/** A Minecraft version with its loader, resolved into files and command-line pieces. */
export interface ResolvedVersion {
  artifacts: ArtifactDto[];
  mainClass: string;
  /** Instance-relative paths in class-path order. */
  classpath: string[];
  assetIndexId: string;
  /** 0 when the version file names none. */
  javaMajor: number;
  /** Argument templates whose ${name} placeholders are still unreplaced. */
  jvmArgs: string[];
  gameArgs: string[];
  /** The version file's `type` (release, snapshot, old_beta, …). */
  versionType: string;
  /** The instance folder the game reads its assets from by name: "assets" unless the index wants them elsewhere. */
  gameAssetsDir: string;
  /** Absent for a version whose file names no client log configuration. */
  logging?: LoggingConfig;
  loaderInstaller?: LoaderInstallerSpecDto;
}

export interface InstallPlan {
  loadout: { id: string; name: string; summary: string | null };
  minecraft: { version: string };
  /** The Minecraft version; after the loader installer ran, the installed profile's id. */
  versionName: string;
  loader: { kind: string; version: string };
  java: { major: number };
  artifacts: ArtifactDto[];
  mainClass: string;
  classpath: string[];
  assetIndexId: string;
  jvmArgs: string[];
  gameArgs: string[];
  versionType: string;
  gameAssetsDir: string;
  logging?: LoggingConfig;
  loaderInstaller?: LoaderInstallerSpecDto;
  server?: ServerAddress;
}

export type InstallAction =
  | { kind: "keep"; artifact: ArtifactDto }
  | { kind: "download"; artifact: ArtifactDto }
  | { kind: "remove"; path: string; rawPath?: string };

export interface InstallDiff {
  actions: InstallAction[];
  downloadBytes: number;
  java: { major: number };
}
