// The resolver, the plan and the launch specification on real service answers: Mojang's version
// files from 1.5.2 to 1.21.10 with their asset indexes and log configurations, a Fabric loader's
// libraries and the profiles Forge and NeoForge installers write (see
// ../content/fixtures/real/SOURCES.md).

import { readFileSync } from "node:fs";
import { buildInstallPlan, mergeInstalledProfile } from "../content/installPlan";
import type { InstallPlan } from "../content/installTypes";
import { fakeVersionHttp } from "../content/testing/fakeVersionHttp";
import { LEGACY_JVM_ARGS } from "../content/versionFile";
import { resolveVersion } from "../content/versionResolver";
import type { LoadoutManifest } from "../loadout/loadoutManifest";
import { buildSettings } from "../shell/buildSettings";
import { buildLaunchSpec, unknownPlaceholders } from "./launchSpec";

function real(path: string): Record<string, unknown> {
  return JSON.parse(readFileSync(new URL(`../content/fixtures/real/${path}`, import.meta.url), "utf8")) as Record<string, unknown>;
}

const linux = { os: "linux", arch: "x64" };
const MANIFEST_URL = `${buildSettings.mojangMetaBaseUrl}/mc/game/version_manifest_v2.json`;
const v1201 = real("mojang/1.20.1.json");
const v1122 = real("mojang/1.12.2.json");
const forgeProfile = real("forge/1.20.1-forge-47.2.0.json");

// The real asset indexes are large; two names sharing one object stand in for them.
const smallIndex = { objects: { "minecraft/lang/en_us.json": { hash: "ab".repeat(20), size: 10 }, "realms/lang/en_us.json": { hash: "ab".repeat(20), size: 10 } } };

function http(file: Record<string, unknown>, extra: { text?: Record<string, string> } = {}) {
  const id = file.id as string;
  const versionUrl = `${buildSettings.mojangMetaBaseUrl}/v1/packages/${id}.json`;
  const index = file.assetIndex as { url: string };
  return fakeVersionHttp({
    json: { [MANIFEST_URL]: { versions: [{ id, url: versionUrl }] }, [versionUrl]: file, [index.url]: smallIndex },
    text: extra.text,
  });
}

const lib = (path: string) => `libraries/${path}`;

describe("Minecraft 1.20.1 on linux x64", () => {
  it("needs the client, every common library, the linux natives only, and the linux arguments", async () => {
    const resolved = await resolveVersion(http(v1201), linux, { minecraftVersion: "1.20.1", loader: "vanilla", loaderVersion: "" });
    const paths = resolved.artifacts.map((a) => a.path);

    expect(resolved.artifacts[0]).toEqual({
      kind: "client",
      path: "client.jar",
      url: "https://piston-data.mojang.com/v1/objects/0c3ec587af28e5a785c0b4a7b8a30f9a8f78f838/client.jar",
      sizeBytes: 23028853,
      sha1: "0c3ec587af28e5a785c0b4a7b8a30f9a8f78f838",
    });
    const natives = resolved.artifacts.filter((a) => a.kind === "natives").map((a) => a.path);
    expect(natives).toEqual(
      ["lwjgl-glfw", "lwjgl-jemalloc", "lwjgl-openal", "lwjgl-opengl", "lwjgl-stb", "lwjgl-tinyfd", "lwjgl"].map((name) =>
        lib(`org/lwjgl/${name}/3.3.1/${name}-3.3.1-natives-linux.jar`),
      ),
    );
    expect(paths.some((p) => p.includes("macos") || p.includes("windows") || p.includes("java-objc-bridge"))).toBe(false);
    expect(paths).toContain(lib("io/netty/netty-transport-native-epoll/4.1.82.Final/netty-transport-native-epoll-4.1.82.Final-linux-x86_64.jar"));
    // 52 of the 88 libraries apply to linux: 45 plain ones and the 7 LWJGL natives.
    expect(resolved.artifacts.filter((a) => a.kind === "library" || a.kind === "natives")).toHaveLength(52);
    expect(resolved.artifacts.slice(-2).map((a) => a.path)).toEqual(["assets/indexes/5.json", `assets/objects/ab/${"ab".repeat(20)}`]);

    expect(resolved.classpath).toHaveLength(53);
    expect(resolved.classpath.at(-1)).toBe("client.jar");
    expect(resolved.classpath).toEqual(expect.arrayContaining(natives));
    expect(resolved).toMatchObject({ mainClass: "net.minecraft.client.main.Main", assetIndexId: "5", javaMajor: 17 });
    expect(resolved.jvmArgs).toEqual([
      "-Djava.library.path=${natives_directory}",
      "-Djna.tmpdir=${natives_directory}",
      "-Dorg.lwjgl.system.SharedLibraryExtractPath=${natives_directory}",
      "-Dio.netty.native.workdir=${natives_directory}",
      "-Dminecraft.launcher.brand=${launcher_name}",
      "-Dminecraft.launcher.version=${launcher_version}",
      "-cp",
      "${classpath}",
    ]);
    expect(resolved.gameArgs).toEqual([
      "--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}",
      "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
      "--accessToken", "${auth_access_token}", "--clientId", "${clientid}", "--xuid", "${auth_xuid}",
      "--userType", "${user_type}", "--versionType", "${version_type}",
    ]);
  });

  it("merges the profile the Forge 47.2.0 installer writes", async () => {
    const sha1Url = `${buildSettings.forgeMavenBaseUrl}/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar.sha1`;
    const resolved = await resolveVersion(http(v1201, { text: { [sha1Url]: "d".repeat(40) } }), linux, {
      minecraftVersion: "1.20.1",
      loader: "forge",
      loaderVersion: "47.2.0",
    });
    const manifest: LoadoutManifest = { name: "Forge pack", summary: null, mcVersion: "1.20.1", loader: "forge", loaderVersion: "47.2.0", mods: [], hash: "" };
    const plan = mergeInstalledProfile(buildInstallPlan({ manifest, loadoutId: "forge-pack", version: resolved }), forgeProfile, linux);

    expect(plan.versionName).toBe("1.20.1-forge-47.2.0");
    expect(plan.mainClass).toBe("cpw.mods.bootstraplauncher.BootstrapLauncher");
    expect(plan.classpath.slice(0, 2)).toEqual([
      lib("cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar"),
      lib("org/ow2/asm/asm/9.5/asm-9.5.jar"),
    ]);
    expect(plan.classpath).toContain(lib("net/minecraftforge/mergetool/1.1.5/mergetool-1.1.5-api.jar"));
    expect(plan.classpath).toHaveLength(29 + 53);
    expect(plan.classpath.at(-1)).toBe("client.jar");
    expect(plan.jvmArgs.find((a) => a.startsWith("-DignoreList="))?.endsWith(",${version_name}.jar,client.jar")).toBe(true);
    expect(plan.gameArgs.slice(-10)).toEqual(["--launchTarget", "forgeclient", "--fml.forgeVersion", "47.2.0", "--fml.mcVersion", "1.20.1", "--fml.forgeGroup", "net.minecraftforge", "--fml.mcpVersion", "20230612.114412"]);

    // The module path of the profile's JVM arguments becomes real paths in the instance.
    const spec = buildLaunchSpec({ resolved: plan, instanceDir: "/data/inst", javaPath: "/jre/bin/java" });
    const modulePath = spec.jvmArgs[spec.jvmArgs.indexOf("-p") + 1];
    expect(modulePath?.split(":")[0]).toBe("/data/inst/libraries/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar");
    expect(spec.jvmArgs.join(" ")).not.toMatch(/\$\{/);
  });
});

describe("Minecraft 1.12.2 on linux x64", () => {
  it("needs the LWJGL 2 linux natives and starts from its single-text arguments with a class path", async () => {
    const resolved = await resolveVersion(http(v1122), linux, { minecraftVersion: "1.12.2", loader: "vanilla", loaderVersion: "" });
    const natives = resolved.artifacts.filter((a) => a.kind === "natives").map((a) => a.path);
    expect(natives).toEqual([
      lib("org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar"),
      lib("net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5-natives-linux.jar"),
      lib("com/mojang/text2speech/1.10.3/text2speech-1.10.3-natives-linux.jar"),
    ]);
    const paths = resolved.artifacts.map((a) => a.path);
    expect(paths).toContain(lib("org/lwjgl/lwjgl/lwjgl/2.9.4-nightly-20150209/lwjgl-2.9.4-nightly-20150209.jar"));
    expect(paths.some((p) => p.includes("2.9.2-nightly") || p.includes("java-objc-bridge"))).toBe(false);
    expect(resolved).toMatchObject({ assetIndexId: "1.12", javaMajor: 8 });
    expect(resolved.jvmArgs).toEqual([...LEGACY_JVM_ARGS]);
    expect(resolved.gameArgs).toEqual([
      "--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}",
      "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
      "--accessToken", "${auth_access_token}", "--userType", "${user_type}", "--versionType", "${version_type}",
    ]);

    // text2speech is listed twice: one file to download and one class path entry.
    const manifest: LoadoutManifest = { name: "Old", summary: null, mcVersion: "1.12.2", loader: "vanilla", loaderVersion: "", mods: [], hash: "" };
    const plan = buildInstallPlan({ manifest, loadoutId: "old", version: resolved });
    const t2s = lib("com/mojang/text2speech/1.10.3/text2speech-1.10.3.jar");
    expect(plan.artifacts.filter((a) => a.path === t2s)).toHaveLength(1);
    expect(plan.classpath.filter((p) => p === t2s)).toHaveLength(1);

    const spec = buildLaunchSpec({ resolved: plan, instanceDir: "/data/old", javaPath: "java" });
    expect(spec.jvmArgs.slice(0, 3)).toEqual(["-Xmx4096M", "-Djava.library.path=/data/old/natives", "-cp"]);
    expect(spec.jvmArgs[3]).toBe(spec.classpath.join(":"));
    expect(spec.jvmArgs[3]?.endsWith("/data/old/client.jar")).toBe(true);
  });
});

// ---- Every real version: one copy of each library, assets where the game reads them, every
// placeholder filled ------------------------------------------------------------------------

const player = { username: "Steve", uuid: "8667ba71-b85a-4004-af54-457a9734eed7", accessToken: "mc-token" };
const INSTANCE = "/data/inst";

/**
 * The profile answer of the Fabric meta service, made the way the service makes it from the
 * loader's own launcher data: its common and client libraries, then the mappings and the loader.
 */
function fabricProfile(launcherMeta: Record<string, unknown>, mc: string, loaderVersion: string) {
  const libraries = launcherMeta.libraries as { common: unknown[]; client: unknown[] };
  return {
    id: `fabric-loader-${loaderVersion}-${mc}`,
    inheritsFrom: mc,
    type: "release",
    mainClass: (launcherMeta.mainClass as { client: string }).client,
    arguments: { game: [], jvm: ["-DFabricMcEmu= net.minecraft.client.main.Main "] },
    libraries: [
      ...libraries.common,
      ...libraries.client,
      { name: `net.fabricmc:intermediary:${mc}`, url: "https://maven.fabricmc.net/" },
      { name: `net.fabricmc:fabric-loader:${loaderVersion}`, url: "https://maven.fabricmc.net/" },
    ],
  };
}

interface RealCase {
  name: string;
  file: Record<string, unknown>;
  /** The version's own asset index when its layout is under test; else the small stand-in. */
  index?: Record<string, unknown>;
  loader?:
    | { kind: "fabric"; version: string; meta: Record<string, unknown> }
    | { kind: "forge" | "neoforge"; version: string; profile: Record<string, unknown>; installer: string };
  /** Where the game finds its assets by name, relative to the instance. */
  gameAssets: string;
  /** Game arguments and the value that must follow each (instance paths written as "~/"). */
  args: Record<string, string>;
  /** Jars that must (true) or must not (false) be on the class path. */
  jars?: Record<string, boolean>;
  /** The log configuration the version names (null: none), as Mojang publishes it. */
  log4j: { id: string; url: string; sha1: string; size: number } | null;
}

const CLIENT_1_7 = {
  id: "client-1.7.xml",
  url: "https://launcher.mojang.com/v1/objects/50c9cc4af6d853d9fc137c84bcd153e2bd3a9a82/client-1.7.xml",
  sha1: "50c9cc4af6d853d9fc137c84bcd153e2bd3a9a82",
  size: 966,
};
const CLIENT_1_12 = {
  id: "client-1.12.xml",
  url: "https://launcher.mojang.com/v1/objects/bd65e7d2e3c237be76cfbef4c2405033d7f91521/client-1.12.xml",
  sha1: "bd65e7d2e3c237be76cfbef4c2405033d7f91521",
  size: 888,
};
const FORGE = `${buildSettings.forgeMavenBaseUrl}/net/minecraftforge/forge`;
const NEOFORGE = `${buildSettings.neoforgeMavenBaseUrl}/releases/net/neoforged`;

const CASES: RealCase[] = [
  {
    name: "1.5.2 (pre-1.6 assets in resources, the session argument)",
    file: real("mojang/1.5.2.json"),
    index: real("mojang/assets/pre-1.6.json"),
    gameAssets: "resources",
    args: { Steve: "token:mc-token:8667ba71b85a4004af54457a9734eed7", "--gameDir": "~", "--assetsDir": "~/resources" },
    log4j: null,
  },
  {
    name: "1.7.2 (legacy assets in assets/virtual/legacy)",
    file: real("mojang/1.7.2.json"),
    index: real("mojang/assets/legacy.json"),
    gameAssets: "assets/virtual/legacy",
    args: { "--assetsDir": "~/assets/virtual/legacy", "--accessToken": "mc-token" },
    log4j: CLIENT_1_7,
  },
  {
    name: "1.7.10 (user properties)",
    file: real("mojang/1.7.10.json"),
    gameAssets: "assets",
    args: { "--assetsDir": "~/assets", "--userProperties": "{}", "--userType": "msa", "--assetIndex": "1.7.10" },
    log4j: CLIENT_1_7,
  },
  {
    name: "1.12.2",
    file: v1122,
    gameAssets: "assets",
    args: { "--versionType": "release", "--assetsDir": "~/assets" },
    log4j: CLIENT_1_12,
  },
  {
    name: "1.16.5 with the profile Forge 36.2.39 writes (its log4j and jopt-simple replace the game's)",
    file: real("mojang/1.16.5.json"),
    loader: {
      kind: "forge",
      version: "36.2.39",
      profile: real("forge/1.16.5-forge-36.2.39.json"),
      installer: `${FORGE}/1.16.5-36.2.39/forge-1.16.5-36.2.39-installer.jar`,
    },
    gameAssets: "assets",
    args: { "--version": "1.16.5-forge-36.2.39", "--launchTarget": "fmlclient" },
    jars: {
      "org/apache/logging/log4j/log4j-api/2.15.0/log4j-api-2.15.0.jar": true,
      "org/apache/logging/log4j/log4j-core/2.15.0/log4j-core-2.15.0.jar": true,
      "net/sf/jopt-simple/jopt-simple/5.0.4/jopt-simple-5.0.4.jar": true,
      "org/apache/logging/log4j/log4j-api/2.8.1/log4j-api-2.8.1.jar": false,
      "org/apache/logging/log4j/log4j-core/2.8.1/log4j-core-2.8.1.jar": false,
      "net/sf/jopt-simple/jopt-simple/5.0.3/jopt-simple-5.0.3.jar": false,
      // Listed twice by the game, plain and with its natives: one jar.
      "org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2.jar": true,
    },
    log4j: CLIENT_1_12,
  },
  {
    name: "1.20.1 with the profile Forge 47.2.0 writes",
    file: v1201,
    loader: { kind: "forge", version: "47.2.0", profile: forgeProfile, installer: `${FORGE}/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar` },
    gameAssets: "assets",
    args: { "--version": "1.20.1-forge-47.2.0", "--clientId": "", "--xuid": "" },
    log4j: { ...CLIENT_1_12, url: CLIENT_1_12.url.replace("launcher.mojang.com", "piston-data.mojang.com") },
  },
  {
    name: "1.20.1 with the profile NeoForge 47.1.106 writes (its first line, under Forge's names)",
    file: v1201,
    loader: {
      kind: "neoforge",
      version: "47.1.106",
      profile: real("neoforge/1.20.1-forge-47.1.106.json"),
      installer: `${NEOFORGE}/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar`,
    },
    gameAssets: "assets",
    args: { "--version": "1.20.1-forge-47.1.106", "--launchTarget": "forgeclient", "--fml.forgeVersion": "47.1.106" },
    jars: { "net/neoforged/fancymodloader/loader/47.2.2/loader-47.2.2.jar": true },
    log4j: { ...CLIENT_1_12, url: CLIENT_1_12.url.replace("launcher.mojang.com", "piston-data.mojang.com") },
  },
  {
    name: "1.21.10 with Fabric Loader 0.17.0 (its ASM 9.8 replaces the game's 9.6)",
    file: real("mojang/1.21.10.json"),
    loader: { kind: "fabric", version: "0.17.0", meta: real("fabric/fabric-loader-0.17.0.json") },
    gameAssets: "assets",
    args: { "--version": "1.21.10", "--assetIndex": "27" },
    jars: {
      "org/ow2/asm/asm/9.8/asm-9.8.jar": true,
      "org/ow2/asm/asm/9.6/asm-9.6.jar": false,
      // A natives jar is a library of its own beside the plain one.
      "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar": true,
      "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar": true,
    },
    // Newer versions still name one, a later configuration.
    log4j: {
      id: "client-1.21.2.xml",
      url: "https://piston-data.mojang.com/v1/objects/39384bd14c0606d812afec88d8aff595b2587dd9/client-1.21.2.xml",
      sha1: "39384bd14c0606d812afec88d8aff595b2587dd9",
      size: 1073,
    },
  },
];

async function planFor(c: RealCase): Promise<InstallPlan> {
  const id = c.file.id as string;
  const versionUrl = `${buildSettings.mojangMetaBaseUrl}/v1/packages/${id}.json`;
  const indexUrl = (c.file.assetIndex as { url: string }).url;
  const json: Record<string, unknown> = {
    [MANIFEST_URL]: { versions: [{ id, url: versionUrl }] },
    [versionUrl]: c.file,
    [indexUrl]: c.index ?? smallIndex,
  };
  const text: Record<string, string> = {};
  if (c.loader?.kind === "fabric") {
    json[`${buildSettings.fabricMetaBaseUrl}/v2/versions/loader/${id}/${c.loader.version}/profile/json`] = fabricProfile(c.loader.meta, id, c.loader.version);
  } else if (c.loader) {
    text[`${c.loader.installer}.sha1`] = "d".repeat(40);
  }
  const loader = c.loader?.kind ?? "vanilla";
  const loaderVersion = c.loader?.version ?? "";
  const resolved = await resolveVersion(fakeVersionHttp({ json, text }), linux, { minecraftVersion: id, loader, loaderVersion });
  const manifest: LoadoutManifest = { name: c.name, summary: null, mcVersion: id, loader, loaderVersion, mods: [], hash: "" };
  const plan = buildInstallPlan({ manifest, loadoutId: "real", version: resolved });
  return c.loader && c.loader.kind !== "fabric" ? mergeInstalledProfile(plan, c.loader.profile, linux) : plan;
}

/** group:artifact:classifier of a class path jar under the instance's libraries. */
function jarIdentity(entry: string): string | null {
  const match = /\/libraries\/(.+)\/([^/]+)\/([^/]+)\/\2-\3(?:-([^/]+))?\.jar$/.exec(entry);
  return match ? `${(match[1] as string).replaceAll("/", ".")}:${match[2]}:${match[4] ?? ""}` : null;
}

// The launcher has no Xbox user id or client id to give: these stay empty by design.
const EMPTY_BY_DESIGN = /\$\{(auth_xuid|clientid)\}/;

describe.each(CASES)("$name", (c) => {
  it("puts one jar of each library on the class path, every one a planned file", async () => {
    const plan = await planFor(c);
    const spec = buildLaunchSpec({ resolved: plan, instanceDir: INSTANCE, javaPath: "java", identity: player });
    const identities = spec.classpath.map(jarIdentity).filter((key): key is string => key !== null);
    expect(identities.filter((key, i) => identities.indexOf(key) !== i)).toEqual([]);
    for (const [jar, present] of Object.entries(c.jars ?? {})) {
      expect(spec.classpath.includes(`${INSTANCE}/libraries/${jar}`)).toBe(present);
      if (!c.loader || c.loader.kind === "fabric") expect(plan.artifacts.some((a) => a.path === `libraries/${jar}`)).toBe(present);
    }
    // Forge's and NeoForge's own libraries are placed by their installer; everything else is a planned download.
    if (!c.loader || c.loader.kind === "fabric") {
      const planned = new Set(plan.artifacts.map((a) => `${INSTANCE}/${a.path}`));
      expect(spec.classpath.filter((entry) => !planned.has(entry))).toEqual([]);
    }
  });

  it("lays out the assets where the game looks for them by name", async () => {
    const plan = await planFor(c);
    expect(plan.gameAssetsDir).toBe(c.gameAssets);
    const byPath = new Map(plan.artifacts.map((a) => [a.path, a]));
    const objects = (c.index?.objects ?? {}) as Record<string, { hash: string; size: number }>;
    for (const [name, { hash, size }] of Object.entries(c.gameAssets === "assets" ? {} : objects)) {
      const object = byPath.get(`assets/objects/${hash.slice(0, 2)}/${hash}`);
      expect(byPath.get(`${c.gameAssets}/${name}`)).toEqual({ ...object, path: `${c.gameAssets}/${name}`, sizeBytes: size });
    }
    if (c.gameAssets === "assets") expect(plan.artifacts.filter((a) => a.kind === "asset" && !a.path.startsWith("assets/"))).toEqual([]);
  });

  it("fills every placeholder the version names, the old ones included", async () => {
    const plan = await planFor(c);
    expect(unknownPlaceholders(plan)).toEqual([]);
    const spec = buildLaunchSpec({ resolved: plan, instanceDir: INSTANCE, javaPath: "java", identity: player });
    const filled = [...spec.jvmArgs.slice(1, 1 + plan.jvmArgs.length), ...spec.gameArgs.slice(0, plan.gameArgs.length)];
    const templates = [...plan.jvmArgs, ...plan.gameArgs];
    templates.forEach((template, i) => {
      if (template.includes("${") && !EMPTY_BY_DESIGN.test(template)) expect(filled[i], template).not.toBe("");
    });
    for (const [flag, value] of Object.entries(c.args)) {
      expect(spec.gameArgs[spec.gameArgs.indexOf(flag) + 1], flag).toBe(value.replace(/^~/, INSTANCE));
    }
  });

  it("plans the version's log configuration and hands it to the game ahead of the player's arguments", async () => {
    const plan = await planFor(c);
    const spec = buildLaunchSpec({ resolved: plan, instanceDir: INSTANCE, javaPath: "java", identity: player, extraJvmArgs: ["-Dplayer=1"] });
    const planned = plan.artifacts.filter((a) => a.path.startsWith("assets/log_configs/"));
    const named = spec.jvmArgs.filter((a) => a.includes("log4j.configurationFile"));
    if (c.log4j === null) {
      expect(planned).toEqual([]);
      expect(named).toEqual([]);
      return;
    }
    const path = `assets/log_configs/${c.log4j.id}`;
    expect(planned).toEqual([{ kind: "asset", path, url: c.log4j.url, sizeBytes: c.log4j.size, sha1: c.log4j.sha1 }]);
    expect(named).toEqual([`-Dlog4j.configurationFile=${INSTANCE}/${path}`]);
    expect(spec.jvmArgs.indexOf(named[0] as string)).toBe(spec.jvmArgs.indexOf("-Dplayer=1") - 1);
  });
});

describe("NeoForge for Minecraft 1.20.1", () => {
  it.each(["47.1.106", "1.20.1-47.1.106"])("asks for its first line's installer and expects the profile it writes, given %j", async (loaderVersion) => {
    const installer = `${NEOFORGE}/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar`;
    const resolved = await resolveVersion(http(v1201, { text: { [`${installer}.sha1`]: "d".repeat(40) } }), linux, {
      minecraftVersion: "1.20.1",
      loader: "neoforge",
      loaderVersion,
    });
    expect(resolved.loaderInstaller).toMatchObject({
      versionId: "1.20.1-forge-47.1.106",
      profilePath: "versions/1.20.1-forge-47.1.106/1.20.1-forge-47.1.106.json",
      artifact: { url: installer, path: "installers/neoforge/forge-1.20.1-47.1.106-installer.jar" },
    });
    const manifest: LoadoutManifest = { name: "Neo", summary: null, mcVersion: "1.20.1", loader: "neoforge", loaderVersion, mods: [], hash: "" };
    const plan = mergeInstalledProfile(buildInstallPlan({ manifest, loadoutId: "neo", version: resolved }), real("neoforge/1.20.1-forge-47.1.106.json"), linux);
    expect(plan.versionName).toBe("1.20.1-forge-47.1.106");
    expect(plan.mainClass).toBe("cpw.mods.bootstraplauncher.BootstrapLauncher");
  });
});
