import type { CompatibilityInput, CompatibilityReport, ModCompatibility } from "../content/compatibility";
import type { MinecraftIdentity } from "../identity";
import type { LoadoutManifest } from "../loadout/loadoutManifest";
import { loadoutManifest } from "../loadout/testing/manifests";
import type { LibraryEntry, LibraryEntryInput } from "../shell/libraryStore";
import type { ModEntry } from "../shell/modEntry";
import { defaultSettings, type LauncherSettings } from "../shell/settingsStore";
import { modEntry } from "../shell/testing/modEntries";
import { deferred } from "../shell/testing/recordingShell";
import type { GameHandle } from "./gameLauncher";
import type { LaunchOptions } from "./installAndLaunch";
import { LaunchCancelled } from "./installAndLaunch";
import { DESKTOP_ONLY, LAUNCH_FAILED, runLaunchFlow, type LaunchFlowPorts, type LaunchRunView } from "./launchFlow";
import type { LaunchPorts, LaunchPortsConfig } from "./launchPorts";
import type { LaunchProgress } from "./launchProgress";
import { fakeFrames } from "./testing/fakeFrames";

const target = { vantorOrigin: "https://play.example.org", loadoutId: "survival" };
const identity: MinecraftIdentity = { uuid: "8667ba71-b85a-4004-af54-457a9734eed7", username: "Steve", accessToken: "mc-at" };

const sodium = modEntry("sodium");
const lithium = modEntry("lithium", { required: false });

function manifestOf(overrides: Partial<LoadoutManifest> = {}): LoadoutManifest {
  return loadoutManifest({
    summary: "Plain survival",
    mods: [sodium, lithium],
    hash: "h-123",
    serverAddress: "mc.example.org",
    ...overrides,
  });
}

function result(original: ModEntry, selected: ModEntry | null, status: ModCompatibility["status"] = "current"): ModCompatibility {
  return { original, selected, versions: [], status, detail: null };
}

/** Everything of one scripted run: the ports, what they were asked, and what the view saw. */
function scripted(options: {
  manifest?: LoadoutManifest;
  entry?: LibraryEntry;
  settings?: Partial<LauncherSettings>;
  report?: (input: CompatibilityInput) => CompatibilityReport;
  commands?: Record<string, (args: Record<string, unknown>) => unknown>;
  pipeline?: (config: LaunchPortsConfig, options: LaunchOptions) => Promise<GameHandle>;
  ports?: Partial<LaunchFlowPorts>;
  /** Cancels the run as this step is taken. */
  cancelWhen?: (step: string) => boolean;
} = {}) {
  const steps: string[] = [];
  const shown: unknown[] = [];
  const frames = fakeFrames();
  const seen: { config?: LaunchPortsConfig; options?: LaunchOptions; compatibility?: CompatibilityInput; record?: LibraryEntryInput; args: Record<string, Record<string, unknown>> } = { args: {} };
  const cancel = new AbortController();
  const step = (name: string) => {
    steps.push(name);
    if (options.cancelWhen?.(name)) cancel.abort();
  };
  const waits: number[] = [];
  const kills: number[] = [];
  const handle: GameHandle = {
    id: 7,
    pid: 4242,
    wait: () => {
      waits.push(7);
      return new Promise<number>(() => {});
    },
    kill: async () => {
      kills.push(7);
    },
  };

  const ports: LaunchFlowPorts = {
    desktop: () => true,
    acquireIdentity: async () => {
      step("identity");
      return identity;
    },
    fetchManifest: async (given) => {
      step(`manifest ${given.vantorOrigin} ${given.loadoutId}`);
      return options.manifest ?? manifestOf();
    },
    sessionToken: async (origin) => {
      step(`session ${origin}`);
      return "session-token";
    },
    settings: () => {
      step("settings");
      return { ...defaultSettings, ...options.settings };
    },
    libraryEntry: (loadoutId) => {
      step(`library ${loadoutId}`);
      return options.entry;
    },
    checkCompatibility: async (input) => {
      step("compatibility");
      seen.compatibility = input;
      return options.report?.(input) ?? { results: input.mods.map((mod) => result(mod, mod)), replacements: [], dependencies: [], blockers: [] };
    },
    launcherTarget: async () => {
      step("launcher_target");
      return { os: "linux", arch: "x64" };
    },
    invoke: (async (cmd: string, args: Record<string, unknown> = {}) => {
      step(cmd);
      seen.args[cmd] = args;
      const command = options.commands?.[cmd];
      if (command) return command(args);
      if (cmd === "instance_dir") return "/data/instances/survival";
      return null;
    }) as LaunchFlowPorts["invoke"],
    createLaunchPorts: (config) => {
      step("ports");
      seen.config = config;
      return { marker: "pipeline ports" } as unknown as LaunchPorts;
    },
    runInstallAndLaunch: async (given, pipelinePorts, launchOptions) => {
      step(`pipeline ${given.vantorOrigin} ${given.loadoutId}`);
      expect(pipelinePorts).toEqual({ marker: "pipeline ports" });
      seen.options = launchOptions;
      return options.pipeline ? options.pipeline(seen.config!, launchOptions) : handle;
    },
    recordLaunch: (entry) => {
      step("record");
      seen.record = entry;
    },
    frames: frames.clock,
    ...options.ports,
  };

  const view: LaunchRunView = {
    signal: cancel.signal,
    running: (progress) => shown.push(["running", progress]),
    header: (header) => shown.push(["header", header]),
    needSignIn: () => shown.push(["sign-in"]),
    playing: (given) => shown.push(["playing", given.id]),
    failed: (message) => shown.push(["error", message]),
    refused: (message) => shown.push(["refused", message]),
  };
  return {
    ports,
    view,
    steps,
    shown,
    seen,
    frames,
    handle,
    waits,
    kills,
    run: () => runLaunchFlow(target, view, ports),
    cancel: () => cancel.abort(),
  };
}

/** What a run gathers and prepares before it starts the pipeline, in order. */
const gathered = [
  "library survival",
  "identity",
  "manifest https://play.example.org survival",
  "session https://play.example.org",
  "settings",
  "library survival",
  "compatibility",
  "launcher_target",
  "instance_dir",
  "game_options_sync",
  "server_list_seed",
];

describe("runLaunchFlow", () => {
  it("gathers, prepares, runs the pipeline and records the launch, in this order", async () => {
    const run = scripted();
    await run.run();
    expect(run.steps).toEqual([...gathered, "ports", "pipeline https://play.example.org survival", "record"]);
    expect(run.shown).toEqual([
      ["header", null],
      ["running", null],
      ["header", { name: "Survival", autoJoins: true }],
      ["playing", 7],
    ]);
    expect(run.seen.args).toEqual({
      instance_dir: { loadoutId: "survival" },
      game_options_sync: { loadoutId: "survival" },
      server_list_seed: { loadoutId: "survival", name: "Survival", address: "mc.example.org" },
    });
    expect(run.seen.config).toMatchObject({
      loadoutId: "survival",
      instanceDir: "/data/instances/survival",
      platform: { os: "linux", arch: "x64" },
      preferBundled: true,
      vantorOrigin: "https://play.example.org",
      vantorSession: "session-token",
    });
    expect(run.seen.record).toEqual({
      loadoutId: "survival",
      vantorOrigin: "https://play.example.org",
      name: "Survival",
      summary: "Plain survival",
      loader: "fabric",
      mcVersion: "1.20.1",
      installedHash: "h-123",
    });
  });

  it.each([
    ["defaults", {}, { maxMemoryMib: 6144, extraJvmArgs: [] }],
    [
      "memory, quoted JVM arguments, a window size and the system Java",
      { memoryGb: 8, jvmArgs: `-Dfoo="a b" -XX:+UseG1GC`, windowSize: { width: 1280, height: 720 }, javaRuntime: "system" as const },
      { maxMemoryMib: 8192, extraJvmArgs: ["-Dfoo=a b", "-XX:+UseG1GC"], windowWidth: 1280, windowHeight: 720 },
    ],
  ])("hands the pipeline the settings: %s", async (_name, settings, expected) => {
    const run = scripted({ settings });
    await run.run();
    expect(run.seen.options).toMatchObject({ identity, platform: { os: "linux", arch: "x64" }, classpathSeparator: ":", ...expected });
    if (!("windowWidth" in expected)) expect(run.seen.options).not.toHaveProperty("windowWidth");
    expect(run.seen.config?.preferBundled).toBe((settings as Partial<LauncherSettings>).javaRuntime !== "system");
  });

  it("uses the Windows class path separator when the native side says windows", async () => {
    const run = scripted({ ports: { launcherTarget: async () => ({ os: "windows", arch: "x64" }) } });
    await run.run();
    expect(run.seen.options?.classpathSeparator).toBe(";");
  });

  it("derives the mod inputs from the library entry and the compatibility report", async () => {
    const added = modEntry("iris", { required: false });
    const sodiumTwin = modEntry("Sodium", { projectId: "other" }); // the same slug in other letters
    const sodiumNew = modEntry("sodium", { versionId: "V-sodium-2" });
    const irisNew = modEntry("iris", { versionId: "V-iris-2" });
    const library = modEntry("fabric-api");
    const run = scripted({
      entry: {
        loadoutId: "survival",
        vantorOrigin: target.vantorOrigin,
        name: "Survival",
        summary: null,
        loader: "fabric",
        mcVersion: "1.20.1",
        lastPlayedAt: 1,
        disabledMods: ["P-lithium"],
        extraMods: [added, sodiumTwin],
        modVersionOverrides: { "P-sodium": "V-sodium-2" },
      },
      settings: { modUpdatePolicy: "latest" },
      report: () => ({
        results: [result(sodium, sodiumNew, "pinned"), result(lithium, lithium), result(added, irisNew, "updated")],
        replacements: [sodiumNew, irisNew],
        dependencies: [library],
        blockers: [],
      }),
    });
    await run.run();
    expect(run.seen.compatibility).toEqual({
      mods: [sodium, lithium, added],
      loader: "fabric",
      mcVersion: "1.20.1",
      policy: "latest",
      overrides: { "P-sodium": "V-sodium-2" },
    });
    expect(run.seen.options?.disabledModKeys).toEqual(["P-lithium"]);
    // Only replacements of the manifest's own mods; the added mod goes in as its new build.
    expect(run.seen.options?.modVersionEntries).toEqual([sodiumNew]);
    expect(run.seen.options?.extraModEntries).toEqual([irisNew, library]);
  });

  it("a manifest without a server address seeds no server list and does not auto-join", async () => {
    const run = scripted({ manifest: manifestOf({ serverAddress: undefined, hash: "" }) });
    await run.run();
    expect(run.steps).not.toContain("server_list_seed");
    expect(run.shown).toContainEqual(["header", { name: "Survival", autoJoins: false }]);
    // An empty hash is not recorded.
    expect(run.seen.record).not.toHaveProperty("installedHash");
  });

  it("goes on when the options sync or the server list seed is refused", async () => {
    const refuse = () => {
      throw "copy game-options.txt: Permission denied (os error 13)";
    };
    const run = scripted({ commands: { game_options_sync: refuse, server_list_seed: refuse } });
    await run.run();
    expect(run.shown.at(-1)).toEqual(["playing", 7]);
  });

  const blocked = (input: CompatibilityInput): CompatibilityReport => {
    const results = input.mods.map((mod) => result(mod, null, "incompatible"));
    return { results, replacements: [], dependencies: [], blockers: results };
  };
  const throwing =
    (reason: unknown) =>
    async (): Promise<never> => {
      throw reason;
    };
  const stopped: [string, Parameters<typeof scripted>[0], string[] | null, unknown[]][] = [
    ["outside the desktop shell", { ports: { desktop: () => false } }, [], [["error", DESKTOP_ONLY]]],
    ["without an identity", { ports: { acquireIdentity: async () => null } }, ["library survival"], [["sign-in"]]],
    [
      "an identity chain failure",
      { ports: { acquireIdentity: throwing(new Error("This Microsoft account has no Minecraft Java profile")) } },
      ["library survival"],
      [["error", "This Microsoft account has no Minecraft Java profile"]],
    ],
    [
      "the manifest's own message",
      { ports: { fetchManifest: throwing(new Error("Loadout manifest responded 404.")) } },
      ["library survival", "identity"],
      [["error", "Loadout manifest responded 404."]],
    ],
    [
      "a compatibility blocker, before anything is installed",
      { report: blocked },
      gathered.slice(0, gathered.indexOf("compatibility") + 1),
      [
        ["header", { name: "Survival", autoJoins: true }],
        [
          "error",
          "sodium, lithium have no selected build for Minecraft 1.20.1. Open the server's Loadout to choose another version, or ask the host to update the pack if none is available.",
        ],
      ],
    ],
    [
      "a refused native command shows the fixed sentence, not its text",
      { commands: { instance_dir: () => { throw "create /data/instances/survival: Permission denied"; } } },
      null,
      [["header", { name: "Survival", autoJoins: true }], ["error", LAUNCH_FAILED]],
    ],
    [
      "a refused download in the pipeline",
      { pipeline: throwing("download https://x -> 404 Not Found") },
      null,
      [["header", { name: "Survival", autoJoins: true }], ["error", LAUNCH_FAILED]],
    ],
    [
      "the pipeline's own error",
      { pipeline: throwing(new Error("Untrusted or invalid loadout manifest: bad")) },
      null,
      [["header", { name: "Survival", autoJoins: true }], ["error", "Untrusted or invalid loadout manifest: bad"]],
    ],
  ];
  it.each<[string, string]>([
    ["another server", "https://other.example.org"],
    ["another port of the same host", "https://play.example.org:8443"],
  ])("refuses a target whose loadout id %s's library entry holds, before any other step", async (_name, owner) => {
    const entry: LibraryEntry = {
      loadoutId: "survival",
      vantorOrigin: owner,
      name: "Theirs",
      summary: null,
      loader: "fabric",
      mcVersion: "1.20.1",
      lastPlayedAt: 1,
      disabledMods: ["P-lithium"],
    };
    const run = scripted({ entry });
    await run.run();
    expect(run.steps).toEqual(["library survival"]);
    expect(run.shown).toEqual([["refused", expect.stringMatching(/^This loadout belongs to .+ Remove it from your library to install it from play\.example\.org\.$/)]]);
    expect(run.seen.record).toBeUndefined();
  });

  it.each(stopped)("%s", async (_name, options, steps, shown) => {
    const run = scripted(options);
    await run.run();
    if (steps !== null) expect(run.steps).toEqual(steps);
    // What the run shows after its start (a cleared header and the bare progress view).
    const start = [JSON.stringify(["header", null]), JSON.stringify(["running", null])];
    expect(run.shown.filter((entry) => !start.includes(JSON.stringify(entry)))).toEqual(shown);
    expect(run.steps).not.toContain("record");
  });

  it.each(["identity", "manifest https://play.example.org survival", "session https://play.example.org", "compatibility", "launcher_target", "instance_dir", "game_options_sync", "server_list_seed"])(
    "a run cancelled at %s takes no further step and shows nothing more",
    async (at) => {
      const run = scripted({ cancelWhen: (step) => step === at });
      await run.run();
      expect(run.steps).toEqual(gathered.slice(0, gathered.indexOf(at) + 1));
      const header = ["header", { name: "Survival", autoJoins: true }];
      expect(run.shown).toEqual([["header", null], ["running", null], ...(run.steps.length > 3 ? [header] : [])]);
    },
  );

  it("a run cancelled inside the pipeline hands it the aborted signal and records nothing", async () => {
    const run = scripted({
      cancelWhen: (step) => step.startsWith("pipeline"),
      pipeline: async (_config, options) => {
        expect(options.signal?.aborted).toBe(true);
        throw new LaunchCancelled();
      },
    });
    await run.run();
    expect(run.steps).not.toContain("record");
    expect(run.shown.at(-1)).toEqual(["header", { name: "Survival", autoJoins: true }]);
  });

  it("a game whose start was under way when the run was cancelled is stopped, not recorded", async () => {
    const run = scripted({ cancelWhen: (step) => step.startsWith("pipeline") });
    await run.run();
    expect(run.kills).toEqual([7]);
    // Its end is still collected.
    expect(run.waits).toEqual([7]);
    expect(run.steps).not.toContain("record");
    expect(run.shown.some((entry) => (entry as unknown[])[0] === "playing")).toBe(false);
  });

  it("starts the game's one wait as soon as it runs; the view's wait is that same wait", async () => {
    const exit = deferred<number>();
    let calls = 0;
    let playing: GameHandle | null = null;
    const run = scripted({
      pipeline: async () => ({ id: 3, pid: 1, wait: () => (calls++, exit.promise), kill: async () => {} }),
    });
    run.view.playing = (handle) => (playing = handle);
    await run.run();
    expect(calls).toBe(1);
    const first = playing!.wait();
    const second = playing!.wait();
    exit.resolve(0);
    expect(await first).toBe(0);
    expect(await second).toBe(0);
    expect(calls).toBe(1);
  });
});

describe("runLaunchFlow progress", () => {
  const report = (phase: LaunchProgress["phase"], completedBytes = 0, totalBytes = 0): LaunchProgress => ({ phase, completedBytes, totalBytes });

  /** A run held inside the pipeline until `release`, which then ends it with `end`. */
  async function heldRun(end: () => Promise<GameHandle>) {
    const release = deferred<void>();
    const painted: unknown[] = [];
    let onProgress: (progress: LaunchProgress) => void = () => {};
    const run = scripted({
      pipeline: async (config) => {
        onProgress = config.onProgress;
        await release.promise;
        return end();
      },
    });
    const done = run.run();
    await vi.waitFor(() => expect(run.steps.at(-1)).toMatch(/^pipeline/));
    run.view.running = (progress) => painted.push(progress);
    return { run, painted, done, release: () => release.resolve(), report: (progress: LaunchProgress) => onProgress(progress) };
  }

  it("paints at most once per frame, always the newest report, and nothing once the run has ended", async () => {
    const { run, painted, done, release, report: onProgress } = await heldRun(async () => ({
      id: 1,
      pid: 1,
      wait: () => new Promise(() => {}),
      kill: async () => {},
    }));

    onProgress(report("resolve"));
    onProgress(report("plan"));
    onProgress(report("download", 10, 100));
    expect(run.frames.requested()).toBe(1);
    expect(painted).toEqual([]);
    run.frames.frame();
    expect(painted).toEqual([report("download", 10, 100)]);
    run.frames.frame();
    expect(painted).toHaveLength(1);

    onProgress(report("download", 50, 100));
    onProgress(report("java", 100, 100));
    expect(run.frames.pending()).toBe(1);
    release();
    await done;
    // The pending repaint was dropped with the run's end; later reports are ignored.
    expect(run.frames.pending()).toBe(0);
    onProgress(report("spawn", 100, 100));
    run.frames.frame();
    expect(painted).toEqual([report("download", 10, 100)]);
  });

  it("a cancelled run paints no progress", async () => {
    const { run, painted, done, release, report: onProgress } = await heldRun(async () => {
      throw "download failed";
    });
    onProgress(report("download", 1, 2));
    run.cancel();
    run.frames.frame();
    release();
    await done;
    expect(painted).toEqual([]);
    expect(run.shown.at(-1)).toEqual(["header", { name: "Survival", autoJoins: true }]);
  });
});
