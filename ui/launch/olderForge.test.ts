// Forge for Minecraft 1.6.4 to 1.12.2 on real profiles: the install profiles Forge's own
// templates make for four builds (../content/fixtures/real/SOURCES.md), each resolved against
// its game version, merged as the installer answers its profile, and turned into a command line.

import { readFileSync } from "node:fs";
import { buildInstallPlan, mergeInstalledProfile } from "../content/installPlan";
import type { ArtifactDto, InstallPlan } from "../content/installTypes";
import { resolveLoaderInstaller } from "../content/loaderInstaller";
import { libraryKey, libraryKeyOfPath, mavenPath } from "../content/maven";
import { fakeVersionHttp } from "../content/testing/fakeVersionHttp";
import { resolveVersion } from "../content/versionResolver";
import type { LoadoutManifest } from "../loadout/loadoutManifest";
import { buildSettings } from "../shell/buildSettings";
import { buildLaunchSpec } from "./launchSpec";

type Json = Record<string, unknown>;

function real(path: string): Json {
  return JSON.parse(readFileSync(new URL(`../content/fixtures/real/${path}`, import.meta.url), "utf8")) as Json;
}

const linux = { os: "linux", arch: "x64" };
const INSTANCE = "/data/inst";
const player = { username: "Steve", uuid: "8667ba71-b85a-4004-af54-457a9734eed7", accessToken: "mc-token" };
const MANIFEST_URL = `${buildSettings.mojangMetaBaseUrl}/mc/game/version_manifest_v2.json`;
const FORGE = `${buildSettings.forgeMavenBaseUrl}/net/minecraftforge/forge`;
const smallIndex = { objects: { "sounds/a.ogg": { hash: "ab".repeat(20), size: 10 } } };
const metadata = (versions: string[]) =>
  `<?xml version="1.0" encoding="UTF-8"?>\n<metadata>\n  <groupId>net.minecraftforge</groupId>\n  <artifactId>forge</artifactId>\n  <versioning>\n    <versions>\n${versions
    .map((v) => `      <version>${v}</version>`)
    .join("\n")}\n    </versions>\n  </versioning>\n</metadata>\n`;

interface OlderCase {
  build: string;
  vanilla: string;
  minecraft: string;
  loaderVersion: string;
  published: string;
  target: string;
  /** The universal jar's library path, which the installer places. */
  forgeJar: string;
  tweak: string;
  log4j: string | null;
  /** Libraries the game version lists that the profile replaces with its own copy. */
  replaced: Record<string, string>;
}

const CASES: OlderCase[] = [
  {
    build: "1.6.4-9.11.1.1345",
    vanilla: "mojang/1.6.4.subset.json",
    minecraft: "1.6.4",
    loaderVersion: "9.11.1.1345",
    published: "1.6.4-9.11.1.1345",
    target: "1.6.4-Forge9.11.1.1345",
    forgeJar: "net/minecraftforge/minecraftforge/9.11.1.1345/minecraftforge-9.11.1.1345.jar",
    tweak: "cpw.mods.fml.common.launcher.FMLTweaker",
    log4j: null,
    replaced: { "com.google.guava:guava:": "com/google/guava/guava/14.0/guava-14.0.jar" },
  },
  {
    build: "1.7.10-10.13.4.1614-1.7.10",
    vanilla: "mojang/1.7.10.json",
    minecraft: "1.7.10",
    loaderVersion: "10.13.4.1614",
    published: "1.7.10-10.13.4.1614-1.7.10",
    target: "1.7.10-Forge10.13.4.1614-1.7.10",
    forgeJar: "net/minecraftforge/forge/1.7.10-10.13.4.1614-1.7.10/forge-1.7.10-10.13.4.1614-1.7.10.jar",
    tweak: "cpw.mods.fml.common.launcher.FMLTweaker",
    log4j: "client-1.7.xml",
    replaced: {
      "com.google.guava:guava:": "com/google/guava/guava/16.0/guava-16.0.jar",
      "org.apache.commons:commons-lang3:": "org/apache/commons/commons-lang3/3.2.1/commons-lang3-3.2.1.jar",
    },
  },
  {
    build: "1.8.9-11.15.1.2318-1.8.9",
    vanilla: "mojang/1.8.9.subset.json",
    minecraft: "1.8.9",
    loaderVersion: "11.15.1.2318",
    published: "1.8.9-11.15.1.2318-1.8.9",
    target: "1.8.9-forge1.8.9-11.15.1.2318-1.8.9",
    forgeJar: "net/minecraftforge/forge/1.8.9-11.15.1.2318-1.8.9/forge-1.8.9-11.15.1.2318-1.8.9.jar",
    tweak: "net.minecraftforge.fml.common.launcher.FMLTweaker",
    log4j: "client-1.7.xml",
    replaced: { "net.sf.jopt-simple:jopt-simple:": "net/sf/jopt-simple/jopt-simple/4.6/jopt-simple-4.6.jar" },
  },
  {
    build: "1.12.2-14.23.5.2847",
    vanilla: "mojang/1.12.2.json",
    minecraft: "1.12.2",
    loaderVersion: "14.23.5.2847",
    published: "1.12.2-14.23.5.2847",
    target: "1.12.2-forge1.12.2-14.23.5.2847",
    forgeJar: "net/minecraftforge/forge/1.12.2-14.23.5.2847/forge-1.12.2-14.23.5.2847.jar",
    tweak: "net.minecraftforge.fml.common.launcher.FMLTweaker",
    log4j: "client-1.12.xml",
    replaced: { "net.sf.jopt-simple:jopt-simple:": "net/sf/jopt-simple/jopt-simple/5.0.3/jopt-simple-5.0.3.jar" },
  },
];

async function planFor(c: OlderCase, published: string[] = [c.published]): Promise<{ base: InstallPlan; plan: InstallPlan; profile: Json }> {
  const file = real(c.vanilla);
  const versionUrl = `${buildSettings.mojangMetaBaseUrl}/v1/packages/${c.minecraft}.json`;
  const indexUrl = (file.assetIndex as { url: string }).url;
  const installer = `${FORGE}/${c.published}/forge-${c.published}-installer.jar`;
  const http = fakeVersionHttp({
    json: { [MANIFEST_URL]: { versions: [{ id: c.minecraft, url: versionUrl }] }, [versionUrl]: file, [indexUrl]: smallIndex },
    text: { [`${FORGE}/maven-metadata.xml`]: metadata(published), [`${installer}.sha1`]: "d".repeat(40) },
  });
  const request = { minecraftVersion: c.minecraft, loader: "forge", loaderVersion: c.loaderVersion };
  const resolved = await resolveVersion(http, linux, request);
  const manifest: LoadoutManifest = { name: c.build, summary: null, mcVersion: c.minecraft, loader: "forge", loaderVersion: c.loaderVersion, mods: [], hash: "" };
  const base = buildInstallPlan({ manifest, loadoutId: "older", version: resolved });
  const profile = real(`forge/legacy/${c.build}.install_profile.json`).versionInfo as Json;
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

describe.each(CASES)("Forge $build", (c) => {
  it("asks for the installer under its published version and names no version id", async () => {
    const { plan } = await planFor(c);
    const spec = plan.loaderInstaller!;
    expect(spec.versionId).toBe("");
    expect(spec.profilePath).toBe("");
    expect(spec.artifact.url).toBe(`${FORGE}/${c.published}/forge-${c.published}-installer.jar`);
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
    for (const library of clientLibraries(profile)) {
      const name = library.name as string;
      if (name.startsWith("net.minecraftforge:")) continue;
      const natives = (library.natives as Json | undefined)?.linux as string | undefined;
      const relative = mavenPath(natives ? `${name}:${natives}` : name);
      const planned = byPath.get(`libraries/${relative}`) as ArtifactDto;
      expect(planned, name).toBeDefined();
      const url = library.url as string | undefined;
      const scala = name.startsWith("org.scala-lang") || name.startsWith("com.typesafe");
      const base = url === undefined ? buildSettings.mojangLibrariesBaseUrl : scala ? buildSettings.mavenCentralBaseUrl : buildSettings.forgeMavenBaseUrl;
      expect(planned.url, name).toBe(`${base}/${relative}`);
      expect(planned.url, name).not.toMatch(/[^:]\/\//);
      const checksums = (library.checksums as string[] | undefined) ?? [];
      // Maven Central's published digest checks what comes from there; elsewhere any profile checksum passes.
      expect(planned.acceptedSha1s, name).toEqual(scala || checksums.length === 0 ? undefined : checksums);
      expect(planned.sha1, name).toBeUndefined();
      if (!natives) expect(plan.classpath, name).toContain(`libraries/${relative}`);
    }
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
      expect(plan.classpath).toContain(`libraries/${path}`);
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

describe("the published version of an older Forge build", () => {
  const c = CASES[1] as OlderCase;

  it("is the one the repository lists, with or without the branch suffix", async () => {
    const plain = { ...c, published: "1.7.10-10.13.2.1291" , loaderVersion: "10.13.2.1291" };
    const { plan } = await planFor(plain, ["1.7.10-10.13.2.1291", "1.7.10-10.13.4.1614-1.7.10"]);
    expect(plan.loaderInstaller?.artifact.url).toBe(`${FORGE}/1.7.10-10.13.2.1291/forge-1.7.10-10.13.2.1291-installer.jar`);
    // A loadout may name the build with its suffix too.
    const suffixed = { ...c, loaderVersion: "1.7.10-10.13.4.1614-1.7.10" };
    expect((await planFor(suffixed)).plan.loaderInstaller?.artifact.url).toBe(`${FORGE}/${c.published}/forge-${c.published}-installer.jar`);
  });

  it("is said in a sentence when the repository has none, before anything is downloaded", async () => {
    const http = fakeVersionHttp({ text: { [`${FORGE}/maven-metadata.xml`]: metadata(["1.7.10-10.13.4.1614-1.7.10"]) } });
    await expect(resolveLoaderInstaller(http, "forge", "1.7.10", "10.13.4.9999")).rejects.toThrow(
      "Forge 10.13.4.9999 has no installer for Minecraft 1.7.10: the Forge repository publishes no such build.",
    );
    expect(http.requests).toEqual([`GET ${FORGE}/maven-metadata.xml`]);
  });
});

describe("an older Forge profile", () => {
  const c = CASES[3] as OlderCase;

  it("refuses a library from a repository the launcher does not download from, naming it", async () => {
    const { base, profile } = await planFor(c);
    const libraries = [...(profile.libraries as Json[]), { name: "com.example:odd:1.0", url: "https://maven.example.org/" }];
    expect(() => mergeInstalledProfile(base, { ...profile, libraries }, linux)).toThrow(
      "The Forge profile names the library com.example:odd:1.0 at https://maven.example.org/, a repository Vantor Launcher does not download from.",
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
