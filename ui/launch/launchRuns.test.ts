import type { ArtifactDto } from "../content/installTypes";
import type { ManifestTarget } from "../servers/manifest";
import { deferred } from "../shell/testing/recordingShell";
import type { GameHandle } from "./gameLauncher";
import type { LaunchFlowPorts, LaunchRunView } from "./launchFlow";
import type { LaunchPorts, LaunchPortsConfig } from "./launchPorts";
import { createLaunchRuns, installProgressText, runActivity, runOf, runsInProgress } from "./launchRuns";
import type { LaunchProgress } from "./launchProgress";

const survival: ManifestTarget = { vantorOrigin: "https://play.example.org", loadoutId: "survival" };
const creative: ManifestTarget = { vantorOrigin: "https://play.example.org", loadoutId: "creative" };
const artifact = (path: string): ArtifactDto => ({ kind: "library", path, url: `https://libs.test/${path}`, sizeBytes: 1 });

/**
 * A registry whose runs the test plays by hand: each started run hands over its view, its
 * ports and its loadout; downloads through those ports stay pending until the test ends them.
 */
function scriptedRegistry() {
  const started: { target: ManifestTarget; view: LaunchRunView; ports: LaunchFlowPorts; end: () => void }[] = [];
  const downloads: { path: string; finish: () => void }[] = [];
  const installs: { finish: () => void }[] = [];
  const instancePorts = {
    files: {
      instanceDir: () => "/i",
      list: async () => [],
      fetch: (given: ArtifactDto) => {
        const done = deferred<void>();
        downloads.push({ path: given.path, finish: () => done.resolve() });
        return done.promise;
      },
      remove: async () => {},
    },
    loaderInstaller: {
      install: () => {
        const done = deferred<unknown>();
        installs.push({ finish: () => done.resolve({ id: "1.12.2-forge1.12.2-14.23.5.2847" }) });
        return done.promise;
      },
    },
  } as unknown as LaunchPorts;
  const ports = { createLaunchPorts: (_config: LaunchPortsConfig) => instancePorts } as unknown as LaunchFlowPorts;
  const registry = createLaunchRuns((target, view, given) => {
    const end = deferred<void>();
    started.push({ target, view, ports: given, end: () => end.resolve() });
    return end.promise;
  });
  const game = () => {
    const exit = deferred<number>();
    const handle: GameHandle = { id: 5, pid: 1, wait: () => exit.promise, kill: async () => {} };
    return { handle, exit };
  };
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { registry, ports, started, downloads, installs, game, settle, activity: (id: string) => runActivity(registry.snapshot().get(id)) };
}

describe("launch runs", () => {
  it("keeps one run per loadout while it installs and while its game runs, then starts afresh", async () => {
    const { registry, ports, started, game, settle, activity } = scriptedRegistry();
    const notified: number[] = [];
    registry.subscribe(() => notified.push(1));

    const first = registry.open(survival, ports);
    expect(activity("survival")).toBe("installing");
    expect(registry.open(survival, ports).id).toBe(first.id);
    // Another loadout has a run of its own.
    expect(registry.open(creative, ports).id).not.toBe(first.id);
    expect(started.map((run) => run.target.loadoutId)).toEqual(["survival", "creative"]);

    const played = game();
    started[0]!.view.header({ name: "Survival", autoJoins: false });
    started[0]!.view.playing(played.handle);
    expect(activity("survival")).toBe("playing");
    const joined = registry.open(survival, ports);
    expect(joined.id).toBe(first.id);
    expect(joined.view).toMatchObject({ state: "playing", handle: played.handle, exited: false });
    expect(joined.header).toEqual({ name: "Survival", autoJoins: false });
    expect(started).toHaveLength(2);
    expect(notified.length).toBeGreaterThan(0);

    played.exit.resolve(0);
    await settle();
    expect(activity("survival")).toBeNull();
    expect(registry.snapshot().get("survival")?.view).toMatchObject({ state: "playing", exited: true });
    expect(registry.open(survival, ports).id).not.toBe(first.id);
    expect(started).toHaveLength(3);
  });

  it.each([
    ["failed", (view: LaunchRunView) => view.failed("The launch failed.")],
    ["found no player", (view: LaunchRunView) => view.needSignIn()],
  ])("a run that %s is not joined again", async (_name, end) => {
    const { registry, ports, started, activity } = scriptedRegistry();
    const first = registry.open(survival, ports);
    end(started[0]!.view);
    expect(activity("survival")).toBeNull();
    expect(registry.open(survival, ports).id).not.toBe(first.id);
  });

  it("Cancel aborts the run and drops it; the next run starts once the cancelled run's downloads have ended", async () => {
    const { registry, ports, started, downloads, settle, activity } = scriptedRegistry();
    const first = registry.open(survival, ports);
    const files = started[0]!.ports.createLaunchPorts({} as LaunchPortsConfig).files;
    void files.fetch(artifact("a.jar"));
    void files.fetch(artifact("b.jar"));

    registry.cancel(first.id);
    expect(started[0]!.view.signal.aborted).toBe(true);
    expect(activity("survival")).toBeNull();
    expect(registry.snapshot().has("survival")).toBe(false);
    // What the cancelled run still shows goes nowhere.
    started[0]!.view.failed("late");
    started[0]!.view.running(null);
    expect(registry.snapshot().has("survival")).toBe(false);

    const second = registry.open(survival, ports);
    expect(second.id).not.toBe(first.id);
    expect(activity("survival")).toBe("installing");
    await settle();
    expect(started).toHaveLength(1);
    downloads[0]!.finish();
    await settle();
    expect(started).toHaveLength(1);
    downloads[1]!.finish();
    await settle();
    expect(started).toHaveLength(2);
    expect(started[1]!.view.signal.aborted).toBe(false);
  });

  it("Cancel during the mod loader: the next run starts only once the cancelled run's installer has ended", async () => {
    const { registry, ports, started, installs, settle } = scriptedRegistry();
    const first = registry.open(survival, ports);
    const made = started[0]!.ports.createLaunchPorts({} as LaunchPortsConfig);
    const answer = made.loaderInstaller!.install({ javaPath: "java", spec: {} as never });

    registry.cancel(first.id);
    registry.open(survival, ports);
    await settle();
    expect(started).toHaveLength(1);
    installs[0]!.finish();
    await expect(answer).resolves.toEqual({ id: "1.12.2-forge1.12.2-14.23.5.2847" });
    await settle();
    expect(started).toHaveLength(2);
    // The installer of a run that was not cancelled holds no other loadout back.
    registry.open(creative, ports);
    expect(started).toHaveLength(3);
  });

  it.each([
    ["installs", (_view: LaunchRunView, _handle: GameHandle) => {}, "installing"],
    ["plays", (view: LaunchRunView, handle: GameHandle) => view.playing(handle), "playing"],
  ])("while a run %s, another server's target of the same id is refused, not joined, and starts nothing", (_name, stage, doing) => {
    const { registry, ports, started, game } = scriptedRegistry();
    const first = registry.open(survival, ports);
    stage(started[0]!.view, game().handle);
    const other = { vantorOrigin: "https://other.example.org", loadoutId: "survival" };
    const refused = registry.open(other, ports);
    expect(refused.id).not.toBe(first.id);
    expect(refused.view).toEqual({
      state: "error",
      message: "This loadout belongs to play.example.org. Remove it from your library to install it from other.example.org.",
      final: true,
    });
    expect(started).toHaveLength(1);
    expect(registry.snapshot().get("survival")?.id).toBe(first.id);
    expect(runActivity(runOf(registry.snapshot(), survival))).toBe(doing);
    expect(runOf(registry.snapshot(), other)).toBeUndefined();
    // The same server spelled otherwise is the same server.
    expect(registry.open({ ...survival, vantorOrigin: "HTTPS://Play.Example.org:443/" }, ports).id).toBe(first.id);
  });

  it("cancels only a run that installs: a running game stays", () => {
    const { registry, ports, started, game, activity } = scriptedRegistry();
    const run = registry.open(survival, ports);
    started[0]!.view.playing(game().handle);
    registry.cancel(run.id);
    expect(started[0]!.view.signal.aborted).toBe(false);
    expect(activity("survival")).toBe("playing");
  });
});

describe("runs in progress", () => {
  it("lists the runs still installing, oldest first, with their names and latest progress, until they play, fail or are cancelled", async () => {
    const { registry, ports, started, game, settle } = scriptedRegistry();
    const seen = () => runsInProgress(registry.snapshot());
    registry.open(survival, ports);
    const second = registry.open(creative, ports);
    expect(seen()).toEqual([
      { loadoutId: "survival", vantorOrigin: survival.vantorOrigin, name: null, progress: null },
      { loadoutId: "creative", vantorOrigin: creative.vantorOrigin, name: null, progress: null },
    ]);
    const [one, two] = started;
    one!.view.header({ name: "Survival", autoJoins: true });
    one!.view.running({ phase: "download", completedBytes: 5, totalBytes: 10 });
    expect(seen()[0]).toEqual({
      loadoutId: "survival",
      vantorOrigin: survival.vantorOrigin,
      name: "Survival",
      progress: { phase: "download", completedBytes: 5, totalBytes: 10 },
    });

    one!.view.playing(game().handle);
    expect(seen().map((run) => run.loadoutId)).toEqual(["creative"]);
    registry.cancel(second.id);
    expect(seen()).toEqual([]);
    two!.end();
    await settle();
  });

  it.each<[string, LaunchProgress | null, string]>([
    ["no report yet", null, "Preparing"],
    ["planning", { phase: "plan", completedBytes: 0, totalBytes: 0 }, "Preparing"],
    ["downloading", { phase: "download", completedBytes: 42, totalBytes: 100, detail: "libraries/a.jar" }, "Downloading files · 42%"],
    ["a download of unknown size", { phase: "download", completedBytes: 0, totalBytes: 0 }, "Downloading files"],
    ["Java", { phase: "java", completedBytes: 100, totalBytes: 100 }, "Java runtime"],
    ["the loader", { phase: "loader", completedBytes: 0, totalBytes: 0 }, "Mod loader"],
    ["starting", { phase: "spawn", completedBytes: 0, totalBytes: 0 }, "Starting the game"],
    ["done", { phase: "done", completedBytes: 0, totalBytes: 0 }, "Starting the game"],
  ])("%s reads %j", (_name, progress, text) => {
    expect(installProgressText(progress)).toBe(text);
  });
});
