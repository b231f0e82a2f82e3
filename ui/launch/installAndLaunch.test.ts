import type { ArtifactDto, InstanceFileEntry, LoaderInstallerSpecDto, ResolvedVersion } from "../content/installTypes";
import { createVersionResolver } from "../content/versionResolver";
import { buildSettings } from "../shell/buildSettings";
import type { FetchLike } from "../shell/http";
import type { ModEntry } from "../shell/modEntry";
import { modEntry } from "../shell/testing/modEntries";
import type { GameHandle } from "./gameLauncher";
import { LaunchCancelled, runInstallAndLaunch, uniqueExtraMods, type LaunchOptions } from "./installAndLaunch";
import type { LaunchPorts } from "./launchPorts";
import type { LaunchProgress } from "./launchProgress";
import type { LaunchSpecDto } from "./launchSpec";
import { createPipelineHttp } from "./pipelineHttp";

const ORIGIN = "https://play.example.org";
const LOADOUT = "survival";
const MANIFEST_URL = `${ORIGIN}/i/${LOADOUT}/manifest.json`;
const TARGET = { vantorOrigin: ORIGIN, loadoutId: LOADOUT };
const linux = { os: "linux", arch: "x64" };
const TOKEN = "mc-access-token-SECRET";
const identity = { uuid: "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", username: "Alex", accessToken: TOKEN };

/** Mods install as "mods/<slug>.jar" of 100 bytes and may be switched off unless a test says otherwise. */
function mod(slug: string, overrides: Partial<ModEntry> = {}): ModEntry {
  return modEntry(slug, { fileName: `${slug}.jar`, fileSizeBytes: 100, required: false, ...overrides });
}

function rawManifest(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    name: "Survival",
    summary: "Our world",
    mcVersion: "1.20.1",
    loader: "fabric",
    loaderVersion: "0.15.11",
    mods: [mod("sodium", { required: true }), mod("lithium")],
    hash: "h-1",
    serverAddress: "mc.example.org",
    ...overrides,
  };
}

const lib = (i: number): ArtifactDto => ({ kind: "library", path: `libraries/lib-${i}.jar`, url: `https://libs.test/lib-${i}.jar`, sizeBytes: 10 + i });

function resolvedVersion(libraries = 2, overrides: Partial<ResolvedVersion> = {}): ResolvedVersion {
  const artifacts = [
    { kind: "client", path: "client.jar", url: "https://data.test/client.jar", sizeBytes: 1000 } as ArtifactDto,
    ...Array.from({ length: libraries }, (_, i) => lib(i)),
  ];
  return {
    artifacts,
    mainClass: "net.minecraft.client.main.Main",
    classpath: [...artifacts.slice(1).map((a) => a.path), "client.jar"],
    assetIndexId: "5",
    javaMajor: 17,
    jvmArgs: ["-cp", "${classpath}"],
    gameArgs: ["--username", "${auth_player_name}", "--accessToken", "${auth_access_token}"],
    versionType: "release",
    gameAssetsDir: "assets",
    ...overrides,
  };
}

const installerSpec: LoaderInstallerSpecDto = {
  loader: "forge",
  minecraftVersion: "1.20.1",
  loaderVersion: "47.2.0",
  versionId: "1.20.1-forge-47.2.0",
  artifact: { kind: "installer", path: "installers/forge/forge-1.20.1-47.2.0-installer.jar", url: "https://forge.test/i.jar", sizeBytes: 0, sha1: "e".repeat(40) },
  profilePath: "versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json",
};

interface HarnessOptions {
  raw?: unknown;
  resolved?: ResolvedVersion;
  listing?: InstanceFileEntry[];
  fetch?: (artifact: ArtifactDto) => Promise<number | void>;
  spawn?: (spec: LaunchSpecDto) => Promise<GameHandle>;
  withoutLoaderInstaller?: boolean;
}

const handle: GameHandle = { id: 0, pid: 4242, wait: async () => 0, kill: async () => {} };

function harness(options: HarnessOptions = {}) {
  const log: string[] = [];
  const reports: LaunchProgress[] = [];
  const specs: LaunchSpecDto[] = [];
  const resolveRequests: unknown[] = [];
  const ports: LaunchPorts = {
    fetcher: {
      getJson: async (url) => {
        log.push(`getJson ${url}`);
        return options.raw ?? rawManifest();
      },
      getText: async () => "",
      getContentLength: async () => null,
    },
    versionResolver: {
      resolve: async (request) => {
        resolveRequests.push(request);
        log.push("resolve");
        return options.resolved ?? resolvedVersion();
      },
    },
    files: {
      instanceDir: () => "/data/instances/survival",
      list: async () => {
        log.push("list");
        return options.listing ?? [];
      },
      fetch: async (artifact) => {
        log.push(`fetch ${artifact.path}`);
        if (options.fetch) await options.fetch(artifact);
      },
      remove: async (path, rawPath) => {
        log.push(rawPath === undefined ? `remove ${path}` : `remove ${path} by ${rawPath}`);
      },
    },
    java: {
      ensure: async (major) => {
        log.push(`java ${major}`);
        return "/data/runtimes/17/bin/java";
      },
    },
    loaderInstaller: options.withoutLoaderInstaller
      ? undefined
      : {
          install: async ({ spec }) => {
            log.push(`install ${spec.versionId}`);
            return { id: spec.versionId, inheritsFrom: "1.20.1", mainClass: "cpw.mods.bootstraplauncher.BootstrapLauncher", arguments: { game: ["--launchTarget", "forgeclient"] } };
          },
        },
    spawner: {
      spawn: async (spec) => {
        log.push("spawn");
        specs.push(spec);
        return options.spawn ? options.spawn(spec) : handle;
      },
    },
    progress: { report: (progress) => reports.push(progress) },
  };
  return { ports, log, reports, specs, resolveRequests };
}

/** The instance listing of a plan that is fully installed (a file of unknown size has some size). */
function installedListing(resolved: ResolvedVersion, mods: ModEntry[]): InstanceFileEntry[] {
  return [
    ...resolved.artifacts.map((a) => ({ path: a.path, sizeBytes: a.sizeBytes || 6_017_449 })),
    ...mods.map((m) => ({ path: `mods/${m.fileName}`, sizeBytes: m.fileSizeBytes })),
  ];
}

const phases = (reports: LaunchProgress[]) => reports.map((r) => r.phase);

describe("runInstallAndLaunch on an installed instance", () => {
  it("downloads nothing and reports resolve, plan, java, spawn, done with a total of 0", async () => {
    const resolved = resolvedVersion();
    const h = harness({ resolved, listing: installedListing(resolved, [mod("sodium"), mod("lithium")]) });
    const options: LaunchOptions = { identity, maxMemoryMib: 6144, platform: linux, extraJvmArgs: ["-XX:+UseZGC"], windowWidth: 1280, windowHeight: 720 };

    expect(await runInstallAndLaunch(TARGET, h.ports, options)).toBe(handle);
    expect(h.log).toEqual([`getJson ${MANIFEST_URL}`, "resolve", "list", "java 17", "spawn"]);
    expect(h.resolveRequests).toEqual([{ minecraftVersion: "1.20.1", loader: "fabric", loaderVersion: "0.15.11" }]);
    expect(h.reports).toEqual([
      { phase: "resolve", completedBytes: 0, totalBytes: 0 },
      { phase: "plan", completedBytes: 0, totalBytes: 0 },
      { phase: "java", completedBytes: 0, totalBytes: 0 },
      { phase: "spawn", completedBytes: 0, totalBytes: 0 },
      { phase: "done", completedBytes: 0, totalBytes: 0 },
    ]);
    const [spec] = h.specs;
    expect(spec?.javaPath).toBe("/data/runtimes/17/bin/java");
    expect(spec?.gameDir).toBe("/data/instances/survival");
    expect(spec?.jvmArgs[0]).toBe("-Xmx6144M");
    expect(spec?.jvmArgs.at(-1)).toBe("-XX:+UseZGC");
    expect(spec?.gameArgs).toEqual(["--username", "Alex", "--accessToken", TOKEN, "--width", "1280", "--height", "720", "--quickPlayMultiplayer", "mc.example.org"]);
  });

  it("runs the loader installer for Forge and starts from the merged profile", async () => {
    const resolved = resolvedVersion(1, { loaderInstaller: installerSpec });
    resolved.artifacts.push({ ...installerSpec.artifact });
    const raw = rawManifest({ loader: "forge", loaderVersion: "47.2.0", mods: [], serverAddress: undefined });
    const h = harness({ raw, resolved, listing: installedListing(resolved, []) });

    await runInstallAndLaunch(TARGET, h.ports, { platform: linux });
    expect(h.log).toEqual([`getJson ${MANIFEST_URL}`, "resolve", "list", "java 17", "install 1.20.1-forge-47.2.0", "spawn"]);
    expect(phases(h.reports)).toEqual(["resolve", "plan", "java", "loader", "spawn", "done"]);
    expect(h.reports[3]).toEqual({ phase: "loader", completedBytes: 0, totalBytes: 0, detail: "1.20.1-forge-47.2.0" });
    expect(h.specs[0]?.mainClass).toBe("cpw.mods.bootstraplauncher.BootstrapLauncher");
    expect(h.specs[0]?.gameArgs.slice(-2)).toEqual(["--launchTarget", "forgeclient"]);
  });

  it("plans an older Forge installer's libraries once it has answered its profile; sizes nobody declared join the total as they arrive", async () => {
    const ownSpec: LoaderInstallerSpecDto = {
      loader: "forge",
      minecraftVersion: "1.12.2",
      loaderVersion: "14.23.5.2847",
      versionId: "",
      profilePath: "",
      artifact: { kind: "installer", path: "installers/forge/forge-1.12.2-14.23.5.2847-installer.jar", url: "https://forge.test/i.jar", sizeBytes: 0, sha1: "e".repeat(40) },
      ownProfile: { forgeJars: ["net.minecraftforge:forge:1.12.2-14.23.5.2847"] },
    };
    const resolved = resolvedVersion(1, { loaderInstaller: ownSpec, javaMajor: 8, jvmArgs: ["-cp", "${classpath}"] });
    resolved.artifacts.push({ ...ownSpec.artifact });
    const raw = rawManifest({ mcVersion: "1.12.2", loader: "forge", loaderVersion: "14.23.5.2847", mods: [], serverAddress: undefined });
    // The instance has the game and the installer; one of the profile's libraries is there already.
    const listing = [...installedListing(resolved, []), { path: "libraries/net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar", sizeBytes: 32999 }];
    const h = harness({ raw, resolved, listing });
    const received: Record<string, number> = {
      "libraries/org/ow2/asm/asm-all/5.2/asm-all-5.2.jar": 250_000,
      "libraries/lzma/lzma/0.0.1/lzma-0.0.1.jar": 5_762,
    };
    h.ports.files.fetch = async (artifact) => {
      h.log.push(`fetch ${artifact.path}`);
      return received[artifact.path];
    };
    h.ports.loaderInstaller = {
      install: async ({ spec }) => {
        h.log.push(`install ${spec.loaderVersion}`);
        return {
          id: "1.12.2-forge1.12.2-14.23.5.2847",
          inheritsFrom: "1.12.2",
          mainClass: "net.minecraft.launchwrapper.Launch",
          minecraftArguments: "--username ${auth_player_name} --tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker",
          logging: {},
          libraries: [
            { name: "net.minecraftforge:forge:1.12.2-14.23.5.2847", url: "http://files.minecraftforge.net/maven/" },
            { name: "net.minecraft:launchwrapper:1.12", serverreq: true },
            { name: "org.ow2.asm:asm-all:5.2", url: "http://files.minecraftforge.net/maven/", checksums: ["2ea49e08b876bbd33e0a7ce75c8f371d29e1f10a"] },
            { name: "org.jline:jline:3.5.1", url: "http://files.minecraftforge.net/maven/", clientreq: false },
            { name: "lzma:lzma:0.0.1" },
          ],
        };
      },
    };

    await runInstallAndLaunch(TARGET, h.ports, { platform: linux, identity });
    expect(h.log).toEqual([
      `getJson ${MANIFEST_URL}`,
      "resolve",
      "list",
      "java 8",
      "install 14.23.5.2847",
      "list",
      "fetch libraries/org/ow2/asm/asm-all/5.2/asm-all-5.2.jar",
      "fetch libraries/lzma/lzma/0.0.1/lzma-0.0.1.jar",
      "spawn",
    ]);
    expect(phases(h.reports)).toEqual(["resolve", "plan", "java", "loader", "download", "download", "download", "download", "spawn", "done"]);
    expect(h.reports[3]).toEqual({ phase: "loader", completedBytes: 0, totalBytes: 0, detail: "forge 1.12.2-14.23.5.2847" });
    // Never more done than known, and the total is what arrived, each file once.
    for (const report of h.reports) expect(report.completedBytes).toBeLessThanOrEqual(report.totalBytes);
    expect(h.reports.at(-1)).toEqual({ phase: "done", completedBytes: 255_762, totalBytes: 255_762 });
    const [spec] = h.specs;
    expect(spec?.mainClass).toBe("net.minecraft.launchwrapper.Launch");
    expect(spec?.classpath[0]).toBe("/data/instances/survival/libraries/net/minecraftforge/forge/1.12.2-14.23.5.2847/forge-1.12.2-14.23.5.2847.jar");
    expect(spec?.gameArgs).toEqual(["--username", "Alex", "--tweakClass", "net.minecraftforge.fml.common.launcher.FMLTweaker"]);
  });

  it("leaves an unknown placeholder empty and says so once on the console, with the version", async () => {
    const resolved = resolvedVersion(1, { jvmArgs: ["-Dx=${launcher_brand}"], gameArgs: ["--a", "${launcher_brand}", "--b", "${user_hint}"] });
    const h = harness({ raw: rawManifest({ mods: [] }), resolved, listing: installedListing(resolved, []) });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    try {
      await runInstallAndLaunch(TARGET, h.ports, { platform: linux });
      expect(h.specs[0]?.gameArgs.slice(0, 4)).toEqual(["--a", "", "--b", ""]);
      expect(warn.mock.calls).toEqual([
        ["[vantor-launcher] 1.20.1 names the unknown placeholder ${launcher_brand}; it is left empty"],
        ["[vantor-launcher] 1.20.1 names the unknown placeholder ${user_hint}; it is left empty"],
      ]);
    } finally {
      warn.mockRestore();
    }
  });

  it("refuses a loader that needs an installer when the ports have none", async () => {
    const resolved = resolvedVersion(1, { loaderInstaller: installerSpec });
    const h = harness({ raw: rawManifest({ loader: "forge", loaderVersion: "47.2.0", mods: [] }), resolved, withoutLoaderInstaller: true });
    await expect(runInstallAndLaunch(TARGET, h.ports)).rejects.toThrow("forge needs an installer-capable launcher build.");
    expect(h.log).not.toContain("spawn");
  });
});

/** A fetch port whose downloads finish only when the test lets them. */
function gatedDownloads() {
  const waiting: { path: string; finish: (error?: unknown) => void }[] = [];
  let pending = 0;
  let maxPending = 0;
  const fetch = (artifact: ArtifactDto) =>
    new Promise<void>((resolve, reject) => {
      pending += 1;
      maxPending = Math.max(maxPending, pending);
      waiting.push({
        path: artifact.path,
        finish: (error) => {
          pending -= 1;
          if (error === undefined) resolve();
          else reject(error);
        },
      });
    });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return {
    fetch,
    waiting,
    maxPending: () => maxPending,
    /** Lets the downloads finish one by one (the given one fails) until none is left. */
    async drain(failPath?: string, failure?: unknown) {
      for (;;) {
        await settle();
        const next = waiting.shift();
        if (!next) return;
        next.finish(next.path === failPath ? failure : undefined);
      }
    },
  };
}

describe("runInstallAndLaunch downloads", () => {
  it.each([
    [3, 3],
    [20, 8],
  ])("%i downloads run with at most %i pending, two reports each", async (count, limit) => {
    const resolved = resolvedVersion(count - 1);
    const gate = gatedDownloads();
    const h = harness({ raw: rawManifest({ mods: [] }), resolved, fetch: gate.fetch });
    const run = runInstallAndLaunch(TARGET, h.ports);
    await gate.drain();
    await run;

    expect(gate.maxPending()).toBe(limit);
    const downloads = h.reports.filter((r) => r.phase === "download");
    expect(downloads).toHaveLength(count * 2);
    const total = resolved.artifacts.reduce((sum, a) => sum + a.sizeBytes, 0);
    expect(downloads.every((r) => r.totalBytes === total)).toBe(true);
    expect(downloads.map((r) => r.completedBytes)).toEqual([...downloads.map((r) => r.completedBytes)].sort((a, b) => a - b));
    expect(h.log.filter((l) => l.startsWith("fetch ")).map((l) => l.slice(6))).toEqual(resolved.artifacts.map((a) => a.path));
    expect(h.reports.at(-3)).toEqual({ phase: "java", completedBytes: total, totalBytes: total });
    expect(h.reports.at(-1)).toEqual({ phase: "done", completedBytes: total, totalBytes: total });
  });

  it("fails with the text of the first failed download while the others finish", async () => {
    const resolved = resolvedVersion(9);
    const gate = gatedDownloads();
    const h = harness({ raw: rawManifest({ mods: [] }), resolved, fetch: gate.fetch });
    const run = runInstallAndLaunch(TARGET, h.ports);
    const outcome = run.then(
      () => "resolved",
      (reason: unknown) => reason,
    );
    const second = resolved.artifacts[1]?.path as string;
    await gate.drain(second, `download https://libs.test/lib-0.jar -> 404 Not Found`);

    expect(await outcome).toBe("download https://libs.test/lib-0.jar -> 404 Not Found");
    expect(h.log.filter((l) => l.startsWith("fetch "))).toHaveLength(10);
    // Nine downloads completed and were reported; Java, the loader and the game never started.
    expect(h.reports.filter((r) => r.phase === "download")).toHaveLength(10 + 9);
    expect(h.log.some((l) => l.startsWith("java") || l === "spawn")).toBe(false);
  });

  it("removes stale mod files, one at a time, before any download", async () => {
    const resolved = resolvedVersion(1);
    const h = harness({
      resolved,
      listing: [
        { path: "mods/old-mod.jar", sizeBytes: 5 },
        { path: "config/lithium.properties", sizeBytes: 5 },
        { path: "mods/sodium.jar", sizeBytes: 100 },
        { path: "mods/older.jar", sizeBytes: 5 },
        // A name that is not valid UTF-8 (the byte 0xFF): only its bytes name it.
        { path: "mods/\uFFFD.jar", sizeBytes: 5, rawPath: "bW9kcy//Lmphcg==" },
      ],
    });
    await runInstallAndLaunch(TARGET, h.ports);
    const work = h.log.filter((l) => l.startsWith("remove ") || l.startsWith("fetch "));
    expect(work).toEqual([
      "remove mods/old-mod.jar",
      "remove mods/older.jar",
      "remove mods/\uFFFD.jar by bW9kcy//Lmphcg==",
      "fetch client.jar",
      "fetch libraries/lib-0.jar",
      "fetch mods/lithium.jar",
    ]);
  });

  it("downloads one file once when two mods name the same file, and refuses two different ones", async () => {
    const same = harness({ raw: rawManifest({ mods: [mod("sodium")] }), resolved: resolvedVersion(0) });
    await runInstallAndLaunch(TARGET, same.ports, { extraModEntries: [mod("sodium-copy", { fileName: "sodium.jar" })] });
    expect(same.log.filter((l) => l === "fetch mods/sodium.jar")).toHaveLength(1);

    const clash = harness({ raw: rawManifest({ mods: [mod("sodium")] }), resolved: resolvedVersion(0) });
    const other = mod("sodium-fork", { fileName: "sodium.jar", sha1: "2".repeat(40) });
    await expect(runInstallAndLaunch(TARGET, clash.ports, { extraModEntries: [other] })).rejects.toThrow(
      "Two different files would be installed at mods/sodium.jar.",
    );
    expect(clash.log.some((l) => l.startsWith("fetch") || l.startsWith("remove"))).toBe(false);
  });
});

describe("runInstallAndLaunch cancelled", () => {
  /** Aborts the run's signal as the port call `at` is made. */
  function cancelledAt(at: string, options: HarnessOptions) {
    const h = harness(options);
    const controller = new AbortController();
    const push = h.log.push.bind(h.log);
    h.log.push = (...entries: string[]) => {
      const length = push(...entries);
      if (entries.includes(at)) controller.abort();
      return length;
    };
    return { h, signal: controller.signal };
  }
  const forge = {
    raw: rawManifest({ loader: "forge", loaderVersion: "47.2.0", mods: [mod("sodium")] }),
    resolved: resolvedVersion(0, { loaderInstaller: installerSpec }),
    listing: [{ path: "mods/old-mod.jar", sizeBytes: 5 }, { path: "mods/older.jar", sizeBytes: 5 }],
  };

  it.each([
    ["the manifest", `getJson ${MANIFEST_URL}`, "resolve"],
    ["version resolution", "resolve", "list"],
    ["the listing", "list", "remove mods/old-mod.jar"],
    ["a removal", "remove mods/old-mod.jar", "remove mods/older.jar"],
    ["the last download", "fetch mods/sodium.jar", "java 17"],
    ["Java", "java 17", "install 1.20.1-forge-47.2.0"],
    ["the loader", "install 1.20.1-forge-47.2.0", "spawn"],
  ])("cancelled during %s: the next step never starts", async (_name, at, never) => {
    const { h, signal } = cancelledAt(at, forge);
    await expect(runInstallAndLaunch(TARGET, h.ports, { signal })).rejects.toBeInstanceOf(LaunchCancelled);
    expect(h.log).toContain(at);
    expect(h.log).not.toContain(never);
    expect(h.log).not.toContain("spawn");
  });

  it("cancelled mid-download: no new download starts, those in flight finish before the run ends", async () => {
    const resolved = resolvedVersion(19);
    const gate = gatedDownloads();
    const controller = new AbortController();
    const h = harness({ raw: rawManifest({ mods: [] }), resolved, fetch: gate.fetch });
    const outcome = runInstallAndLaunch(TARGET, h.ports, { signal: controller.signal }).then(
      () => "resolved",
      (reason: unknown) => reason,
    );
    await vi.waitFor(() => expect(gate.waiting).toHaveLength(8));
    controller.abort();
    let ended = false;
    void outcome.then(() => (ended = true));
    gate.waiting.shift()!.finish();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(ended).toBe(false);
    await gate.drain();

    expect(await outcome).toBeInstanceOf(LaunchCancelled);
    expect(h.log.filter((l) => l.startsWith("fetch "))).toHaveLength(8);
    expect(h.log.some((l) => l.startsWith("java") || l === "spawn")).toBe(false);
  });
});

describe("runInstallAndLaunch with the player's choices", () => {
  const modPaths = (log: string[]) => log.filter((l) => l.startsWith("fetch mods/")).map((l) => l.slice(6));

  it("replaces mods by version entries, adds unique extra mods and drops switched-off optional ones", async () => {
    const h = harness({ raw: rawManifest({ mods: [mod("sodium", { required: true, reason: "speed" }), mod("lithium"), mod("iris")] }), resolved: resolvedVersion(0) });
    await runInstallAndLaunch(TARGET, h.ports, {
      modVersionEntries: [
        mod("sodium", { versionId: "V-sodium-2", fileName: "sodium-2.jar", required: false }),
        mod("lithium", { fileName: "same-version.jar" }),
      ],
      extraModEntries: [mod("modmenu"), mod("Iris", { projectId: "other" }), mod("zoomify"), mod("modmenu", { fileName: "again.jar" })],
      disabledModKeys: ["P-sodium", "P-iris", "P-zoomify"],
    });
    // sodium stays (required, kept from the manifest) in its chosen build; lithium's entry has
    // the same version and changes nothing; iris and the added zoomify are switched off.
    expect(modPaths(h.log)).toEqual(["mods/sodium-2.jar", "mods/lithium.jar", "mods/modmenu.jar"]);
  });

  it("ignores version entries and extra mods for vanilla, and refuses a vanilla manifest with mods after resolving", async () => {
    const plain = harness({ raw: rawManifest({ loader: "vanilla", loaderVersion: "", mods: [] }), resolved: resolvedVersion(0) });
    await runInstallAndLaunch(TARGET, plain.ports, { modVersionEntries: [mod("sodium")], extraModEntries: [mod("modmenu")] });
    expect(modPaths(plain.log)).toEqual([]);

    const withMods = harness({ raw: rawManifest({ loader: "vanilla", loaderVersion: "", mods: [mod("sodium")] }), resolved: resolvedVersion(0) });
    await expect(runInstallAndLaunch(TARGET, withMods.ports)).rejects.toThrow(
      "Untrusted or invalid loadout manifest: A vanilla manifest cannot carry mods.",
    );
    expect(withMods.log).toEqual([`getJson ${MANIFEST_URL}`, "resolve"]);
  });

  it("words a manifest that cannot be resolved at all with the manifest check's text", async () => {
    const h = harness({ raw: { name: "x", mods: [] } });
    await expect(runInstallAndLaunch(TARGET, h.ports)).rejects.toThrow("Loadout manifest is missing version fields.");
    expect(h.log).toEqual([`getJson ${MANIFEST_URL}`]);
  });
});

describe("uniqueExtraMods", () => {
  it("keeps candidates that clash neither by key nor by slug in any case, first come first served", () => {
    const loadout = [mod("sodium"), mod("Lithium", { projectId: "" })];
    const candidates = [
      mod("sodium-again", { projectId: "P-sodium" }),
      mod("LITHIUM", { projectId: "L2" }),
      mod("modmenu"),
      mod("modmenu-2", { projectId: "P-modmenu" }),
      mod("cf", { provider: "curseforge", projectId: "P-sodium" }),
      mod("", { projectId: "", fileName: "loose.jar" }),
    ];
    expect(uniqueExtraMods(loadout, candidates).map((m) => m.slug)).toEqual(["modmenu", "cf", ""]);
  });
});

describe("runInstallAndLaunch and the outside world", () => {
  it("refuses a 401 on the manifest without linking again", async () => {
    const requests: string[] = [];
    const fetch: FetchLike = async (url) => {
      requests.push(url);
      return new Response(null, { status: 401 });
    };
    const h = harness();
    h.ports.fetcher = createPipelineHttp({ origin: ORIGIN, token: "session", fetch });
    await expect(runInstallAndLaunch(TARGET, h.ports)).rejects.toThrow(`GET ${MANIFEST_URL} responded 401`);
    expect(requests).toEqual([MANIFEST_URL]);
  });

  it("sends the session token with the manifest request only, not to the version services", async () => {
    const meta = buildSettings.mojangMetaBaseUrl;
    const versionUrl = `${meta}/v1/packages/1.20.1.json`;
    const indexUrl = `${meta}/v1/packages/5.json`;
    const answers: Record<string, unknown> = {
      [MANIFEST_URL]: rawManifest({ loader: "vanilla", loaderVersion: "", mods: [] }),
      [`${meta}/mc/game/version_manifest_v2.json`]: { versions: [{ id: "1.20.1", url: versionUrl }] },
      [versionUrl]: {
        downloads: { client: { url: "https://data.test/client.jar", size: 5, sha1: "c".repeat(40) } },
        mainClass: "net.minecraft.client.main.Main",
        assetIndex: { id: "5", url: indexUrl, size: 2 },
        libraries: [],
      },
      [indexUrl]: { objects: {} },
    };
    const seen: [string, string | null][] = [];
    const fetch: FetchLike = async (url, init) => {
      seen.push([url, new Headers(init?.headers).get("authorization")]);
      return Response.json(answers[url]);
    };
    const h = harness();
    h.ports.fetcher = createPipelineHttp({ origin: ORIGIN, token: "session-secret", fetch });
    h.ports.versionResolver = createVersionResolver(h.ports.fetcher, linux);
    await runInstallAndLaunch(TARGET, h.ports);
    expect(seen).toEqual([
      [MANIFEST_URL, "Bearer session-secret"],
      [`${meta}/mc/game/version_manifest_v2.json`, null],
      [versionUrl, null],
      [indexUrl, null],
    ]);
  });

  it("keeps the access token out of progress reports and failure texts", async () => {
    const gate = gatedDownloads();
    const h = harness({
      resolved: resolvedVersion(3),
      fetch: gate.fetch,
      spawn: async (spec) => {
        throw `spawn ${spec.javaPath}: argument list too long: ${spec.gameArgs.join(" ")}`;
      },
    });
    const run = runInstallAndLaunch(TARGET, h.ports, { identity }).catch((reason: unknown) => reason);
    await gate.drain();
    const reason = await run;

    expect(h.specs[0]?.gameArgs).toContain(TOKEN);
    expect(typeof reason).toBe("string");
    expect(reason).toMatch(/^spawn \/data\/runtimes\/17\/bin\/java: argument list too long: /);
    expect(reason).not.toContain(TOKEN);
    expect(JSON.stringify(h.reports)).not.toContain(TOKEN);
  });
});
