// The game's exact command line. The native side places the main class between the JVM and
// game arguments built here and starts the result; it adds nothing of its own.

import type { InstallPlan } from "../content/installTypes";
import type { MinecraftIdentity } from "../identity";
import { compareReleaseVersions } from "../loadout/releaseVersion";
import { formatServerAddress, type ServerAddress } from "../loadout/serverAddress";

/** The player as the game sees it; the access token belongs on the command line only. */
export type LaunchIdentity = Pick<MinecraftIdentity, "uuid" | "username" | "accessToken">;

/** What `launch_spawn` starts. `classpath` is sent along but the JVM only sees it in `jvmArgs`. */
export interface LaunchSpecDto {
  javaPath: string;
  mainClass: string;
  classpath: string[];
  jvmArgs: string[];
  gameArgs: string[];
  gameDir: string;
}

export type LaunchPlan = Pick<
  InstallPlan,
  | "mainClass"
  | "classpath"
  | "jvmArgs"
  | "gameArgs"
  | "versionName"
  | "versionType"
  | "assetIndexId"
  | "gameAssetsDir"
  | "logging"
  | "minecraft"
  | "server"
>;

export interface LaunchSpecInput {
  resolved: LaunchPlan;
  instanceDir: string;
  javaPath: string;
  identity?: LaunchIdentity | null;
  maxMemoryMib?: number;
  classpathSeparator?: string;
  extraJvmArgs?: readonly string[];
  windowWidth?: number | null;
  windowHeight?: number | null;
}

const PLACEHOLDER = /\$\{([A-Za-z0-9_]+)\}/g;

/**
 * Replaces every ${name} of a template, left to right, by its value (the empty text for a name
 * the map lacks). Values go in literally and are never searched again, so a "$&" or a "${…}"
 * inside a player name or a path stays exactly as it is.
 */
export function substitutePlaceholders(template: string, values: ReadonlyMap<string, string>): string {
  return template.replace(PLACEHOLDER, (_match, name: string) => values.get(name) ?? "");
}

function isPositiveWhole(value: number | null | undefined): value is number {
  return typeof value === "number" && Number.isInteger(value) && value > 0;
}

export function windowSizeArgs(width: number | null | undefined, height: number | null | undefined): string[] {
  if (!isPositiveWhole(width) || !isPositiveWhole(height)) return [];
  return ["--width", String(width), "--height", String(height)];
}

/** Quick play joins from 1.20 on (and for versions that are not plain releases); older ones take host and port. */
export function serverJoinArgs(minecraftVersion: string, server: ServerAddress): string[] {
  const order = compareReleaseVersions(minecraftVersion, "1.20");
  if (order === null || order >= 0) return ["--quickPlayMultiplayer", formatServerAddress(server)];
  return ["--server", server.host, "--port", String(server.port)];
}

/** Every name the launch specification fills; any other `${name}` becomes the empty text. */
const PLACEHOLDER_NAMES = [
  "auth_player_name",
  "auth_uuid",
  "auth_access_token",
  "auth_session",
  "auth_xuid",
  "clientid",
  "user_type",
  "user_properties",
  "version_name",
  "version_type",
  "game_directory",
  "assets_root",
  "game_assets",
  "assets_index_name",
  "natives_directory",
  "library_directory",
  "classpath",
  "classpath_separator",
  "launcher_name",
  "launcher_version",
] as const;

type PlaceholderName = (typeof PLACEHOLDER_NAMES)[number];

export const KNOWN_PLACEHOLDERS: ReadonlySet<string> = new Set(PLACEHOLDER_NAMES);

function placeholderValues(input: LaunchSpecInput, classpath: readonly string[], separator: string): Record<PlaceholderName, string> {
  const { resolved, instanceDir, identity } = input;
  const instancePath = (relative: string) => `${instanceDir}/${relative}`;
  const accessToken = identity?.accessToken ?? "0";
  const uuid = identity?.uuid ?? "00000000-0000-0000-0000-000000000000";
  return {
    auth_player_name: identity?.username ?? "Player",
    auth_uuid: uuid,
    auth_access_token: accessToken,
    // The session of the oldest versions carries the same token, so it too is for the command line only.
    auth_session: `token:${accessToken}:${uuid.replaceAll("-", "")}`,
    auth_xuid: "",
    clientid: "",
    user_type: "msa",
    // Versions of 1.7 to 1.12 read this as a JSON object; an empty text leaves them a null map.
    user_properties: "{}",
    version_name: resolved.versionName,
    version_type: resolved.versionType,
    game_directory: instanceDir,
    assets_root: instancePath("assets"),
    game_assets: instancePath(resolved.gameAssetsDir),
    assets_index_name: resolved.assetIndexId,
    natives_directory: instancePath("natives"),
    library_directory: instancePath("libraries"),
    classpath: classpath.join(separator),
    classpath_separator: separator,
    launcher_name: "vantor",
    launcher_version: "0.0.0",
  };
}

/** The distinct placeholder names of the plan's argument templates that nothing fills, in order. */
export function unknownPlaceholders(resolved: Pick<LaunchPlan, "jvmArgs" | "gameArgs">): string[] {
  const unknown = new Set<string>();
  for (const template of [...resolved.jvmArgs, ...resolved.gameArgs]) {
    for (const [, name] of template.matchAll(PLACEHOLDER)) {
      if (!KNOWN_PLACEHOLDERS.has(name as string)) unknown.add(name as string);
    }
  }
  return [...unknown];
}

export function buildLaunchSpec(input: LaunchSpecInput): LaunchSpecDto {
  const { resolved, instanceDir, javaPath } = input;
  const memory = input.maxMemoryMib ?? 4096;
  const separator = input.classpathSeparator ?? ":";
  const classpath = resolved.classpath.map((relative) => `${instanceDir}/${relative}`);
  const values = new Map<string, string>(Object.entries(placeholderValues(input, classpath, separator)));
  const fill = (template: string) => substitutePlaceholders(template, values);

  // The version's log configuration comes after its own arguments, as the version file's
  // argument with its ${path} made the configuration's absolute path in the instance.
  const logging = resolved.logging
    ? [substitutePlaceholders(resolved.logging.argument, new Map([["path", `${instanceDir}/${resolved.logging.path}`]]))]
    : [];
  const jvmArgs = [`-Xmx${Math.trunc(memory)}M`, ...resolved.jvmArgs.map(fill), ...logging, ...(input.extraJvmArgs ?? [])];
  const gameArgs = [...resolved.gameArgs.map(fill), ...windowSizeArgs(input.windowWidth, input.windowHeight)];
  if (resolved.server) gameArgs.push(...serverJoinArgs(resolved.minecraft.version, resolved.server));

  return { javaPath, mainClass: resolved.mainClass, classpath, jvmArgs, gameArgs, gameDir: instanceDir };
}
