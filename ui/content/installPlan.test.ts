import type { LoadoutManifest } from "../loadout/loadoutManifest";
import { modEntry } from "../shell/testing/modEntries";
import { buildInstallPlan, mergeInstalledProfile, uniqueArtifacts } from "./installPlan";
import type { ArtifactDto, InstallPlan, LoaderInstallerSpecDto, ResolvedVersion } from "./installTypes";

const linux = { os: "linux", arch: "x64" };

function manifest(overrides: Partial<LoadoutManifest> = {}): LoadoutManifest {
  return { name: "Survival", summary: null, mcVersion: "1.20.1", loader: "fabric", loaderVersion: "0.15.11", mods: [modEntry("sodium")], hash: "h1", ...overrides };
}

const client: ArtifactDto = { kind: "client", path: "client.jar", url: "https://data.test/client.jar", sizeBytes: 100, sha1: "c".repeat(40) };

function resolved(overrides: Partial<ResolvedVersion> = {}): ResolvedVersion {
  return {
    artifacts: [client],
    mainClass: "net.minecraft.client.main.Main",
    classpath: ["libraries/a.jar", "client.jar"],
    assetIndexId: "5",
    javaMajor: 17,
    jvmArgs: ["-cp", "${classpath}"],
    gameArgs: ["--username", "${auth_player_name}"],
    versionType: "release",
    gameAssetsDir: "assets",
    ...overrides,
  };
}

describe("buildInstallPlan", () => {
  it("adds one mod artifact per mod after the version's and carries the version's pieces", () => {
    const plan = buildInstallPlan({ manifest: manifest({ serverAddress: "play.example.org:25570" }), loadoutId: "survival", version: resolved() });
    expect(plan).toEqual({
      loadout: { id: "survival", name: "Survival", summary: null },
      minecraft: { version: "1.20.1" },
      versionName: "1.20.1",
      loader: { kind: "fabric", version: "0.15.11" },
      java: { major: 17 },
      artifacts: [
        client,
        {
          kind: "mod",
          path: "mods/sodium-1.0.0.jar",
          url: "https://cdn.modrinth.com/data/sodium/sodium-1.0.0.jar",
          sizeBytes: 2048,
          sha1: "1".repeat(40),
          sha512: "5".repeat(128),
        },
      ],
      mainClass: "net.minecraft.client.main.Main",
      classpath: ["libraries/a.jar", "client.jar"],
      assetIndexId: "5",
      jvmArgs: ["-cp", "${classpath}"],
      gameArgs: ["--username", "${auth_player_name}"],
      versionType: "release",
      gameAssetsDir: "assets",
      server: { host: "play.example.org", port: 25570 },
    });
  });

  it("falls back to the Java major rule and leaves out a server address that does not parse", () => {
    const plan = buildInstallPlan({ manifest: manifest({ mcVersion: "1.16.5", serverAddress: "bad host:1" }), loadoutId: "x", version: resolved({ javaMajor: 0 }) });
    expect(plan.java).toEqual({ major: 8 });
    expect(plan).not.toHaveProperty("server");
  });

  it("refuses a manifest that breaks the rules, naming every problem", () => {
    const input = { manifest: manifest({ loader: "vanilla", loaderVersion: "", mcVersion: "" }), loadoutId: "x", version: resolved() };
    expect(() => buildInstallPlan(input)).toThrow(
      "Untrusted or invalid loadout manifest: Minecraft version is required.; A vanilla manifest cannot carry mods.",
    );
  });

  it("downloads each mod from the address whose host was checked, and never plans the mods folder itself", () => {
    const mods = [modEntry("sodium", { downloadUrl: "https://cdn.modrinth.com\\@127.0.0.1:9/x" })];
    const plan = buildInstallPlan({ manifest: manifest({ mods }), loadoutId: "x", version: resolved() });
    expect(plan.artifacts.find((artifact) => artifact.kind === "mod")?.url).toBe("https://cdn.modrinth.com/@127.0.0.1:9/x");
    const dot = { manifest: manifest({ mods: [modEntry("sodium", { fileName: "." })] }), loadoutId: "x", version: resolved() };
    expect(() => buildInstallPlan(dot)).toThrow('Untrusted or invalid loadout manifest: "sodium" file name is not a file.');
  });

  it("installs a file listed twice once, and refuses two different files for one path", () => {
    const twin = modEntry("sodium-extra", { fileName: "sodium-1.0.0.jar", sha1: "2".repeat(40) });
    expect(() => buildInstallPlan({ manifest: manifest({ mods: [modEntry("sodium"), twin] }), loadoutId: "x", version: resolved() })).toThrow(
      "Two different files would be installed at mods/sodium-1.0.0.jar.",
    );
  });
});

describe("uniqueArtifacts", () => {
  const lib = (url: string, sha1?: string): ArtifactDto => ({ kind: "library", path: "libraries/t2s.jar", url, sizeBytes: 5, ...(sha1 ? { sha1 } : {}) });
  it.each([
    ["the same digest in other letter case", lib("https://a.test/x.jar", "ab".repeat(20)), lib("https://b.test/x.jar", "AB".repeat(20)), true],
    ["a digest on one side only (one Maven coordinate)", lib("https://a.test/x.jar", "ab".repeat(20)), lib("https://b.test/x.jar"), true],
    ["different digests", lib("https://a.test/x.jar", "ab".repeat(20)), lib("https://a.test/x.jar", "cd".repeat(20)), false],
  ])("two entries for one path with %s", (_name, first, second, same) => {
    if (same) expect(uniqueArtifacts([client, first, second])).toEqual([client, first]);
    else expect(() => uniqueArtifacts([first, second])).toThrow("Two different files would be installed at libraries/t2s.jar.");
  });
});

describe("mergeInstalledProfile", () => {
  const spec: LoaderInstallerSpecDto = {
    loader: "forge",
    minecraftVersion: "1.20.1",
    loaderVersion: "47.2.0",
    versionId: "1.20.1-forge-47.2.0",
    artifact: { kind: "installer", path: "installers/forge/forge-1.20.1-47.2.0-installer.jar", url: "https://forge.test/x.jar", sizeBytes: 0, sha1: "e".repeat(40) },
    profilePath: "versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json",
  };
  const forgePlan = (): InstallPlan => ({
    ...buildInstallPlan({ manifest: manifest({ loader: "forge", loaderVersion: "47.2.0" }), loadoutId: "x", version: resolved({ loaderInstaller: spec }) }),
  });

  it("answers a plan without an installer unchanged", () => {
    const plan = buildInstallPlan({ manifest: manifest(), loadoutId: "x", version: resolved() });
    expect(mergeInstalledProfile(plan, { id: "whatever" }, linux)).toBe(plan);
  });

  it.each([
    [{ id: "1.20.1-forge-47.1.0", inheritsFrom: "1.20.1" }, "Installed loader profile mismatch: expected 1.20.1-forge-47.2.0, got 1.20.1-forge-47.1.0."],
    [{ inheritsFrom: "1.20.1" }, "Installed loader profile mismatch: expected 1.20.1-forge-47.2.0, got undefined."],
    [{ id: "1.20.1-forge-47.2.0", inheritsFrom: "1.20" }, "Installed loader inherits 1.20, expected 1.20.1."],
  ])("refuses a profile that does not fit: %j", (profile, message) => {
    expect(() => mergeInstalledProfile(forgePlan(), profile, linux)).toThrow(message);
  });

  it("puts the allowed profile libraries first on the class path once and appends the profile's arguments", () => {
    const merged = mergeInstalledProfile(
      forgePlan(),
      {
        id: "1.20.1-forge-47.2.0",
        mainClass: "cpw.mods.bootstraplauncher.BootstrapLauncher",
        libraries: [
          { name: "cpw.mods:securejarhandler:2.1.10" },
          { name: "ca.weblite:java-objc-bridge:1.1", rules: [{ action: "allow", os: { name: "osx" } }] },
          { downloads: {} },
          { name: "com.example:a:1" },
          { name: "cpw.mods:securejarhandler:2.1.10" },
        ],
        arguments: {
          jvm: ["-DignoreList=bootstraplauncher,${version_name}.jar", "-DlibraryDirectory=${library_directory}"],
          game: ["--launchTarget", "forgeclient"],
        },
      },
      linux,
    );
    expect(merged.versionName).toBe("1.20.1-forge-47.2.0");
    expect(merged.mainClass).toBe("cpw.mods.bootstraplauncher.BootstrapLauncher");
    expect(merged.classpath).toEqual([
      "libraries/cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar",
      "libraries/com/example/a/1/a-1.jar",
      "libraries/a.jar",
      "client.jar",
    ]);
    expect(merged.jvmArgs).toEqual(["-cp", "${classpath}", "-DignoreList=bootstraplauncher,${version_name}.jar,client.jar", "-DlibraryDirectory=${library_directory}"]);
    expect(merged.gameArgs).toEqual(["--username", "${auth_player_name}", "--launchTarget", "forgeclient"]);
    expect(merged.artifacts).toEqual(forgePlan().artifacts);
  });

  it("lets a Forge profile of the single-text form replace the game arguments with its own", () => {
    const legacy = "--username ${auth_player_name} --version ${version_name} --tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker";
    const merged = mergeInstalledProfile(forgePlan(), { id: "1.20.1-forge-47.2.0", mainClass: "net.minecraft.launchwrapper.Launch", minecraftArguments: legacy }, linux);
    expect(merged.gameArgs).toEqual(legacy.split(" "));
    expect(merged.jvmArgs).toEqual(["-cp", "${classpath}"]);
    expect(merged.mainClass).toBe("net.minecraft.launchwrapper.Launch");
  });
});
