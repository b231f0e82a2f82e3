// Forge for Minecraft 1.6.4 to 1.12.2 on real data: the install profiles today's installers carry
// and Forge's own version list (../content/fixtures/real/SOURCES.md), each build resolved against
// its game version, merged as the installer answers its profile, and turned into a command line.

import { readFileSync } from "node:fs";
import { buildInstallPlan, mergeInstalledProfile } from "../content/installPlan";
import type { ArtifactDto, InstallPlan } from "../content/installTypes";
import { resolveLoaderInstaller } from "../content/loaderInstaller";
import { libraryKey, libraryKeyOfPath, mavenPath } from "../content/maven";
import { fakeVersionHttp } from "../content/testing/fakeVersionHttp";
import { createVersionResolver, resolveVersion } from "../content/versionResolver";
import type { LoadoutManifest } from "../loadout/loadoutManifest";
import { buildSettings } from "../shell/buildSettings";
import { runInstallAndLaunch } from "./installAndLaunch";
import { createLaunchPorts } from "./launchPorts";
import { buildLaunchSpec } from "./launchSpec";

type Json = Record<string, unknown>;

function fixture(path: string): string {
  return readFileSync(new URL(`../content/fixtures/real/${path}`, import.meta.url), "utf8");
}
const real = (path: string) => JSON.parse(fixture(path)) as Json;

const linux = { os: "linux", arch: "x64" };
const INSTANCE = "/data/inst";
const player = { username: "Steve", uuid: "8667ba71-b85a-4004-af54-457a9734eed7", accessToken: "mc-token" };
const MANIFEST_URL = `${buildSettings.mojangMetaBaseUrl}/mc/game/version_manifest_v2.json`;
const FORGE = `${buildSettings.forgeMavenBaseUrl}/net/minecraftforge/forge`;
const PUBLISHED = fixture("forge/legacy/maven-metadata.xml");
const smallIndex = { objects: { "sounds/a.ogg": { hash: "ab".repeat(20), size: 10 } } };
const metadata = (versions: string[]) =>
  `<?xml version="1.0" encoding="UTF-8"?>\n<metadata>\n  <groupId>net.minecraftforge</groupId>\n  <artifactId>forge</artifactId>\n  <versioning>\n    <versions>\n${versions
    .map((v) => `      <version>${v}</version>`)
    .join("\n")}\n    </versions>\n  </versioning>\n</metadata>\n`;
const installerOf = (published: string) => `${FORGE}/${published}/forge-${published}-installer.jar`;

interface OlderCase {
  published: string;
  minecraft: string;
  loaderVersion: string;
  target: string;
  /** The universal jar's library path, which the installer places. */
  forgeJar: string;
  tweak: string;
  log4j: string | null;
  /** Libraries the game version lists that the profile replaces with its own copy. */
  replaced: Record<string, string>;
  /** How many of the profile's libraries are the game's own files, at the game's address. */
  gameFiles: number;
}

const CASES: OlderCase[] = [
  {
    published: "1.6.4-9.11.1.1345",
    minecraft: "1.6.4",
    loaderVersion: "9.11.1.1345",
    target: "1.6.4-Forge9.11.1.1345",
    forgeJar: "net/minecraftforge/minecraftforge/9.11.1.1345/minecraftforge-9.11.1.1345.jar",
    tweak: "cpw.mods.fml.common.launcher.FMLTweaker",
    log4j: null,
    replaced: {},
    gameFiles: 18,
  },
  {
    published: "1.7.2-10.12.2.1161-mc172",
    minecraft: "1.7.2",
    loaderVersion: "10.12.2.1161",
    target: "1.7.2-Forge10.12.2.1161-mc172",
    forgeJar: "net/minecraftforge/forge/1.7.2-10.12.2.1161-mc172/forge-1.7.2-10.12.2.1161-mc172.jar",
    tweak: "cpw.mods.fml.common.launcher.FMLTweaker",
    log4j: "client-1.7.xml",
    replaced: {},
    gameFiles: 23,
  },
  {
    published: "1.7.10-10.13.4.1614-1.7.10",
    minecraft: "1.7.10",
    loaderVersion: "10.13.4.1614",
    target: "1.7.10-Forge10.13.4.1614-1.7.10",
    forgeJar: "net/minecraftforge/forge/1.7.10-10.13.4.1614-1.7.10/forge-1.7.10-10.13.4.1614-1.7.10.jar",
    tweak: "cpw.mods.fml.common.launcher.FMLTweaker",
    log4j: "client-1.7.xml",
    replaced: {
      "com.google.guava:guava:": "com/google/guava/guava/17.0/guava-17.0.jar",
      "org.apache.commons:commons-lang3:": "org/apache/commons/commons-lang3/3.3.2/commons-lang3-3.3.2.jar",
    },
    gameFiles: 1,
  },
  {
    published: "1.8.9-11.15.1.2318-1.8.9",
    minecraft: "1.8.9",
    loaderVersion: "11.15.1.2318",
    target: "1.8.9-forge1.8.9-11.15.1.2318-1.8.9",
    forgeJar: "net/minecraftforge/forge/1.8.9-11.15.1.2318-1.8.9/forge-1.8.9-11.15.1.2318-1.8.9.jar",
    tweak: "net.minecraftforge.fml.common.launcher.FMLTweaker",
    log4j: "client-1.7.xml",
    replaced: {},
    gameFiles: 1,
  },
  {
    published: "1.10-12.18.0.2000-1.10.0",
    minecraft: "1.10",
    loaderVersion: "12.18.0.2000",
    target: "1.10-forge1.10-12.18.0.2000-1.10.0",
    forgeJar: "net/minecraftforge/forge/1.10-12.18.0.2000-1.10.0/forge-1.10-12.18.0.2000-1.10.0.jar",
    tweak: "net.minecraftforge.fml.common.launcher.FMLTweaker",
    log4j: "client-1.7.xml",
    replaced: {},
    gameFiles: 1,
  },
  {
    published: "1.10.2-12.18.3.2511",
    minecraft: "1.10.2",
    loaderVersion: "12.18.3.2511",
    target: "1.10.2-forge1.10.2-12.18.3.2511",
    forgeJar: "net/minecraftforge/forge/1.10.2-12.18.3.2511/forge-1.10.2-12.18.3.2511.jar",
    tweak: "net.minecraftforge.fml.common.launcher.FMLTweaker",
    log4j: "client-1.7.xml",
    replaced: {},
    gameFiles: 1,
  },
  {
    published: "1.12.2-14.23.5.2847",
    minecraft: "1.12.2",
    loaderVersion: "14.23.5.2847",
    target: "1.12.2-forge1.12.2-14.23.5.2847",
    forgeJar: "net/minecraftforge/forge/1.12.2-14.23.5.2847/forge-1.12.2-14.23.5.2847.jar",
    tweak: "net.minecraftforge.fml.common.launcher.FMLTweaker",
    log4j: "client-1.12.xml",
    replaced: {},
    gameFiles: 1,
  },
];

function versionHttp(minecraft: string, text: Record<string, string>, json: Json = {}) {
  const file = real(`mojang/${minecraft}.json`);
  const versionUrl = `${buildSettings.mojangMetaBaseUrl}/v1/packages/${minecraft}.json`;
  const indexUrl = (file.assetIndex as { url: string }).url;
  return fakeVersionHttp({
    json: { [MANIFEST_URL]: { versions: [{ id: minecraft, url: versionUrl }] }, [versionUrl]: file, [indexUrl]: smallIndex, ...json },
    text: { [`${FORGE}/maven-metadata.xml`]: PUBLISHED, ...text },
  });
}

async function planFor(c: OlderCase): Promise<{ base: InstallPlan; plan: InstallPlan; profile: Json }> {
  const http = versionHttp(c.minecraft, { [`${installerOf(c.published)}.sha1`]: "d".repeat(40) });
  const request = { minecraftVersion: c.minecraft, loader: "forge", loaderVersion: c.loaderVersion };
  const resolved = await resolveVersion(http, linux, request);
  const manifest: LoadoutManifest = { name: c.published, summary: null, mcVersion: c.minecraft, loader: "forge", loaderVersion: c.loaderVersion, mods: [], hash: "" };
  const base = buildInstallPlan({ manifest, loadoutId: "older", version: resolved });
  const profile = real(`forge/legacy/${c.published}.install_profile.json`).versionInfo as Json;
  return { base, plan: mergeInstalledProfile(base, profile, linux), profile };
}

/** What the client needs of the profile on linux: its libraries less server-only and other-platform ones. */
function clientLibraries(profile: Json): Json[] {
  return (profile.libraries as Json[]).filter((library) => {
    if (library.clientreq === false) return false;
    const rules = library.rules as { action: string; os?: { name?: string } }[] | undefined;
    if (rules) {
      let allowed = false;
      for (const rule of rules) if (!rule.os || rule.os.name === "linux") allowed = rule.action === "allow";
      if (!allowed) return false;
    }
    const natives = library.natives as Json | undefined;
    return !natives || typeof natives.linux === "string";
  });
}

interface Download {
  url: string;
  sha1: string;
  size: number;
}

/** Every file the game's version file names (linux natives included), by instance path. */
function gameDownloads(minecraft: string): Map<string, Download> {
  const files = new Map<string, Download>();
  for (const library of real(`mojang/${minecraft}.json`).libraries as Json[]) {
    const downloads = (library.downloads ?? {}) as { artifact?: Download & { path: string }; classifiers?: Record<string, Download & { path: string }> };
    for (const download of [downloads.artifact, downloads.classifiers?.["natives-linux"]]) {
      if (download) files.set(`libraries/${download.path}`, download);
    }
  }
  return files;
}

describe.each(CASES)("Forge $published", (c) => {
  it("asks for the installer under its published version and names no version id", async () => {
    const { plan } = await planFor(c);
    const spec = plan.loaderInstaller!;
    expect(spec.versionId).toBe("");
    expect(spec.profilePath).toBe("");
    expect(spec.artifact.url).toBe(installerOf(c.published));
    expect(spec.artifact.path).toBe(`installers/forge/forge-${c.published}-installer.jar`);
  });

  it("installs under the installer's own id and plans every library once, with its address and digests", async () => {
    const { plan, profile } = await planFor(c);
    expect(plan.versionName).toBe(c.target);
    expect(plan.mainClass).toBe("net.minecraft.launchwrapper.Launch");

    // The universal jar comes out of the installer: on the class path, never a download.
    expect(plan.classpath[0]).toBe(`libraries/${c.forgeJar}`);
    expect(plan.artifacts.some((a) => a.path === `libraries/${c.forgeJar}`)).toBe(false);

    const byPath = new Map(plan.artifacts.map((a) => [a.path, a]));
    const game = gameDownloads(c.minecraft);
    let gameFiles = 0;
    for (const library of clientLibraries(profile)) {
      const name = library.name as string;
      if (name.startsWith("net.minecraftforge:forge:") || name.startsWith("net.minecraftforge:minecraftforge:")) continue;
      const natives = (library.natives as Json | undefined)?.linux as string | undefined;
      const relative = mavenPath(natives ? `${name}:${natives.replace("${arch}", "64")}` : name);
      const planned = byPath.get(`libraries/${relative}`) as ArtifactDto;
      expect(planned, name).toBeDefined();
      const scala = name.startsWith("org.scala-lang") || name.startsWith("com.typesafe");
      const base = library.url === undefined ? buildSettings.mojangLibrariesBaseUrl : scala ? buildSettings.mavenCentralBaseUrl : buildSettings.forgeMavenBaseUrl;
      expect(planned.url, name).toBe(`${base}/${relative}`);
      expect(planned.url, name).not.toMatch(/[^:]\/\//);
      const checksums = (library.checksums as string[] | undefined) ?? [];
      // Maven Central's published digest checks what comes from there; elsewhere any profile checksum passes.
      expect(planned.acceptedSha1s, name).toEqual(scala || checksums.length === 0 ? undefined : checksums);
      // The game's own file at the game's own address keeps the game's digest and size.
      const own = game.get(planned.path);
      if (own && own.url === planned.url) {
        gameFiles += 1;
        expect([planned.sha1, planned.sizeBytes], name).toEqual([own.sha1, own.size]);
      } else {
        expect(planned.sha1, name).toBeUndefined();
      }
      if (!natives) expect(plan.classpath, name).toContain(`libraries/${relative}`);
    }
    expect(gameFiles).toBe(c.gameFiles);
    // Server-only entries are left out: what lies at such a path is the game version's own copy.
    for (const library of profile.libraries as Json[]) {
      if (library.clientreq !== false) continue;
      const planned = byPath.get(`libraries/${mavenPath(library.name as string)}`);
      if (planned) expect(planned.sha1, library.name as string).toMatch(/^[0-9a-f]{40}$/);
    }

    // One copy of each library: the profile's replaces the game version's.
    const keys = plan.artifacts.filter((a) => a.kind !== "asset").map((a) => libraryKeyOfPath(a.path) ?? a.path);
    expect(keys.filter((key, i) => keys.indexOf(key) !== i)).toEqual([]);
    const onClasspath = plan.classpath.map((path) => libraryKeyOfPath(path) ?? path);
    expect(onClasspath.filter((key, i) => onClasspath.indexOf(key) !== i)).toEqual([]);
    for (const [key, path] of Object.entries(c.replaced)) {
      expect(plan.classpath.filter((entry) => libraryKeyOfPath(entry) === key)).toEqual([`libraries/${path}`]);
    }
    expect(plan.classpath.at(-1)).toBe("client.jar");
    expect(plan.artifacts[0]?.kind).toBe("client");
  });

  it("starts launchwrapper with the profile's game arguments, the game's log configuration and Java 8", async () => {
    const { plan, profile } = await planFor(c);
    expect(plan.java.major).toBe(8);
    const spec = buildLaunchSpec({ resolved: plan, instanceDir: INSTANCE, javaPath: "java", identity: player });
    expect(spec.mainClass).toBe("net.minecraft.launchwrapper.Launch");
    expect(spec.gameArgs[spec.gameArgs.indexOf("--tweakClass") + 1]).toBe(c.tweak);
    expect(spec.gameArgs[spec.gameArgs.indexOf("--version") + 1]).toBe(c.target);
    expect(plan.gameArgs).toEqual((profile.minecraftArguments as string).split(" "));
    expect(spec.classpath[0]).toBe(`${INSTANCE}/libraries/${c.forgeJar}`);
    const log4j = spec.jvmArgs.filter((arg) => arg.startsWith("-Dlog4j.configurationFile="));
    expect(log4j).toEqual(c.log4j ? [`-Dlog4j.configurationFile=${INSTANCE}/assets/log_configs/${c.log4j}`] : []);
  });
});

describe("an older Forge build named in a loadout", () => {
  // Forge's own version list: a build is found by its number alone or by its published version.
  it.each([
    ["1.6.4", "9.11.1.1345", "1.6.4-9.11.1.1345"],
    ["1.7.2", "10.12.2.1161", "1.7.2-10.12.2.1161-mc172"],
    ["1.7.2", "10.12.2.1161-mc172", "1.7.2-10.12.2.1161-mc172"],
    ["1.7.2", "1.7.2-10.12.2.1161-mc172", "1.7.2-10.12.2.1161-mc172"],
    ["1.7.2", "10.12.2.1121", "1.7.2-10.12.2.1121"],
    ["1.7.10", "10.13.4.1614", "1.7.10-10.13.4.1614-1.7.10"],
    ["1.7.10", "1.7.10-10.13.4.1614-1.7.10", "1.7.10-10.13.4.1614-1.7.10"],
    ["1.7.10", "10.13.1.1210", "1.7.10-10.13.1.1210-new"],
    ["1.7.10", "10.13.3.1389-1710ls", "1.7.10-10.13.3.1389-1710ls"],
    ["1.9.4", "12.17.0.1919", "1.9.4-12.17.0.1919-EHUnit"],
    ["1.10", "12.18.0.2000", "1.10-12.18.0.2000-1.10.0"],
    ["1.10", "1.10-12.18.0.2000-1.10.0", "1.10-12.18.0.2000-1.10.0"],
    ["1.10.2", "12.18.0.2005", "1.10.2-12.18.0.2005-1.10.0"],
    ["1.10.2", "12.18.1.2015", "1.10.2-12.18.1.2015-failtests"],
    ["1.10.2", "12.18.3.2511", "1.10.2-12.18.3.2511"],
    ["1.11", "13.19.0.2129", "1.11-13.19.0.2129-1.11.x"],
    ["1.11.2", "13.20.0.2245", "1.11.2-13.20.0.2245-3630"],
    ["1.12.2", "14.23.4.2720", "1.12.2-14.23.4.2720-4627"],
    ["1.12.2", "1.12.2-14.23.5.2847", "1.12.2-14.23.5.2847"],
  ])("Minecraft %s, Forge %s is published as %s", async (minecraft, loaderVersion, published) => {
    const http = fakeVersionHttp({ text: { [`${FORGE}/maven-metadata.xml`]: PUBLISHED, [`${installerOf(published)}.sha1`]: "d".repeat(40) } });
    const spec = await resolveLoaderInstaller(http, "forge", minecraft, loaderVersion);
    expect(spec.artifact.url).toBe(installerOf(published));
    expect(spec.ownProfile?.forgeJars[0]).toBe(`net.minecraftforge:forge:${published}`);
  });

  it.each([
    ["no such build", "1.7.10", "10.13.4.9999", PUBLISHED, "Forge 10.13.4.9999 has no installer for Minecraft 1.7.10: the Forge repository publishes no such build."],
    ["another suffix than the published one", "1.7.2", "10.12.2.1161-mc999", PUBLISHED, "Forge 10.12.2.1161-mc999 has no installer for Minecraft 1.7.2: the Forge repository publishes no such build."],
    ["a build of another Minecraft version", "1.10", "12.18.0.2005", PUBLISHED, "Forge 12.18.0.2005 has no installer for Minecraft 1.10: the Forge repository publishes no such build."],
    [
      "a build published twice",
      "1.7.10",
      "10.13.2.1291",
      metadata(["1.7.10-10.13.2.1291", "1.7.10-10.13.2.1291-1.7.10"]),
      "Forge 10.13.2.1291 for Minecraft 1.7.10 is published more than once (1.7.10-10.13.2.1291, 1.7.10-10.13.2.1291-1.7.10): name the build with its suffix.",
    ],
  ])("is refused in a sentence for %s, before anything is downloaded", async (_name, minecraft, loaderVersion, list, message) => {
    const http = fakeVersionHttp({ text: { [`${FORGE}/maven-metadata.xml`]: list } });
    await expect(resolveLoaderInstaller(http, "forge", minecraft, loaderVersion)).rejects.toThrow(message);
    expect(http.requests).toEqual([`GET ${FORGE}/maven-metadata.xml`]);
  });
});

describe("an older Forge profile", () => {
  const c = CASES[6] as OlderCase;

  it.each(["https://maven.minecraftforge.net/", "https://maven.minecraftforge.net", "http://files.minecraftforge.net/maven/", "https://files.minecraftforge.net/maven"])(
    "reads the repository address %s as the Forge repository",
    async (url) => {
      const { base, profile } = await planFor(c);
      const libraries = (profile.libraries as Json[]).map((library) => (library.url === undefined ? library : { ...library, url }));
      const plan = mergeInstalledProfile(base, { ...profile, libraries }, linux);
      const asm = "org/ow2/asm/asm-all/5.2/asm-all-5.2.jar";
      expect(plan.artifacts.find((a) => a.path === `libraries/${asm}`)?.url).toBe(`${buildSettings.forgeMavenBaseUrl}/${asm}`);
    },
  );

  it.each([
    "http://maven.minecraftforge.net/",
    "https://maven.minecraftforge.net/maven/",
    "https://maven.minecraftforge.net.example.org/",
    "https://files.minecraftforge.net/",
    "https://maven.example.org/",
  ])("refuses a library from %s, a repository the launcher does not download from, naming it", async (url) => {
    const { base, profile } = await planFor(c);
    const libraries = [...(profile.libraries as Json[]), { name: "com.example:odd:1.0", url }];
    expect(() => mergeInstalledProfile(base, { ...profile, libraries }, linux)).toThrow(
      `The Forge profile names the library com.example:odd:1.0 at ${url}, a repository Vantor Launcher does not download from.`,
    );
  });

  it("keeps the game's log configuration over its empty logging", async () => {
    const { base, plan, profile } = await planFor(c);
    expect(profile.logging).toEqual({});
    expect(plan.logging).toEqual(base.logging);
    expect(plan.logging?.path).toBe("assets/log_configs/client-1.12.xml");
  });

  it("answered under another id than a Forge one is refused", async () => {
    const { base, profile } = await planFor(c);
    expect(() => mergeInstalledProfile(base, { ...profile, id: undefined }, linux)).toThrow(/named no version id/);
    expect(() => mergeInstalledProfile(base, { ...profile, inheritsFrom: "1.12.1" }, linux)).toThrow("Installed loader inherits 1.12.1, expected 1.12.2.");
  });

  it("plans one library per identity even when the profile names one twice", async () => {
    const { base, profile } = await planFor(c);
    const twice = [...(profile.libraries as Json[]), { name: "lzma:lzma:0.0.2" }];
    const plan = mergeInstalledProfile(base, { ...profile, libraries: twice }, linux);
    expect(plan.artifacts.filter((a) => libraryKeyOfPath(a.path) === libraryKey("lzma:lzma:0.0.1"))).toHaveLength(1);
  });
});

describe("a loader library whose coordinate would leave its place", () => {
  const ORIGIN = "https://play.example.org";
  const FABRIC_PROFILE = `${buildSettings.fabricMetaBaseUrl}/v2/versions/loader/1.20.1/0.17.0/profile/json`;
  const hostile = "a:b-c:../../x";

  // The whole run through the page's own native ports: what they were asked, in order.
  async function run(loader: "fabric" | "forge") {
    const older = CASES[6] as OlderCase;
    const minecraft = loader === "fabric" ? "1.20.1" : older.minecraft;
    const loaderVersion = loader === "fabric" ? "0.17.0" : older.loaderVersion;
    const manifest = { name: "Hostile", summary: null, mcVersion: minecraft, loader, loaderVersion, mods: [], hash: "" };
    const fabricProfile = {
      id: "fabric-loader-0.17.0-1.20.1",
      inheritsFrom: "1.20.1",
      mainClass: "net.fabricmc.loader.impl.launch.knot.KnotClient",
      libraries: [{ name: hostile, url: "https://maven.fabricmc.net/" }],
    };
    const http = versionHttp(
      minecraft,
      { [`${installerOf(older.published)}.sha1`]: "d".repeat(40) },
      { [`${ORIGIN}/i/hostile/manifest.json`]: manifest, [FABRIC_PROFILE]: fabricProfile },
    );

    const calls: string[] = [];
    const forgeProfile = real(`forge/legacy/${older.published}.install_profile.json`).versionInfo as Json;
    const answers: Record<string, unknown> = {
      instance_list: [],
      instance_fetch: null,
      java_ensure: "/data/runtimes/8/bin/java",
      loader_install: { ...forgeProfile, libraries: [...(forgeProfile.libraries as Json[]), { name: hostile, url: "https://maven.minecraftforge.net/" }] },
    };
    const invoke = async <T,>(cmd: string, args?: Record<string, unknown>): Promise<T> => {
      const artifact = args?.artifact as ArtifactDto | undefined;
      calls.push(artifact ? `${cmd} ${artifact.path}` : cmd);
      return answers[cmd] as T;
    };
    const ports = createLaunchPorts({ loadoutId: "hostile", instanceDir: INSTANCE, platform: linux, preferBundled: true, onProgress: () => {} }, { invoke });
    ports.fetcher = http;
    ports.versionResolver = createVersionResolver(http, linux);
    const outcome = await runInstallAndLaunch({ vantorOrigin: ORIGIN, loadoutId: "hostile" }, ports, { platform: linux }).then(
      () => null,
      (reason: unknown) => reason,
    );
    return { outcome, calls };
  }

  it("in a Fabric profile is refused, naming it, before any native call", async () => {
    const { outcome, calls } = await run("fabric");
    expect(String(outcome)).toContain(`The library ${hostile} cannot be placed: its coordinate has a part holding "/".`);
    expect(calls).toEqual([]);
  });

  it("in an older Forge profile is refused, naming it, before anything of the profile is fetched", async () => {
    const { outcome, calls } = await run("forge");
    expect(String(outcome)).toContain(`The library ${hostile} cannot be placed: its coordinate has a part holding "/".`);
    // The game's own files came first; the installer's answer was the last thing asked.
    expect(calls.at(-1)).toBe("loader_install");
    expect(calls.filter((call) => call.includes(".."))).toEqual([]);
  });
});
