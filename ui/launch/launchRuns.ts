// The launches under way and the games running, by loadout: what the launching screen shows and
// what the library and the server screen read. A loadout has one run at a time: a Play for a
// loadout whose install is under way, or whose game still runs, shows that run instead of starting
// another over the same instance folder. Only a Play from the run's own server joins it: the
// instance folder is the loadout id's, and another server publishing that id is refused.

import { useCallback, useMemo, useSyncExternalStore } from "react";
import { ownerRefusal, sameLoadout } from "../servers/loadoutOwner";
import type { ManifestTarget } from "../servers/manifest";
import { shownSince } from "../shell/retryPace";
import type { GameHandle } from "./gameLauncher";
import { runLaunchFlow, type LaunchFlowPorts, type LaunchHeader, type LaunchRunView } from "./launchFlow";
import type { InstanceStore, LaunchPorts } from "./launchPorts";
import type { LaunchProgress } from "./launchProgress";
import { downloadMeter, launchSteps, phaseStepIndex } from "./launchSteps";

export type LaunchRunState =
  | { state: "running"; progress: LaunchProgress | null }
  /**
   * `detail`: the native text behind the failure, shown under its message. `final`: trying the
   * same again cannot help (the loadout belongs to another server).
   */
  | { state: "error"; message: string; detail?: string; final?: boolean }
  /** The run found no signed-in player. */
  | { state: "signin" }
  | { state: "playing"; handle: GameHandle; exited: boolean };

export interface LaunchRun {
  readonly id: number;
  readonly loadoutId: string;
  readonly vantorOrigin: string;
  readonly view: LaunchRunState;
  readonly header: LaunchHeader | null;
}

/** What a loadout is doing right now, as its card and hero show it. */
export type LoadoutActivity = "installing" | "playing";

export function runActivity(run: LaunchRun | undefined): LoadoutActivity | null {
  if (!run) return null;
  if (run.view.state === "running") return "installing";
  if (run.view.state === "playing" && !run.view.exited) return "playing";
  return null;
}

export interface LaunchRuns {
  /**
   * The run for the target's loadout: the one under way or whose game runs, else a new one. A new
   * run starts only once an earlier run's instance commands (its downloads, removals and loader
   * installer) have all ended. While another server's run of the loadout id is under way or its
   * game runs, the answer is a refused run of its own, which never enters the registry.
   */
  open(target: ManifestTarget, ports: LaunchFlowPorts, options?: { retry?: boolean }): LaunchRun;
  /** Cancels a run that has not started its game yet; it leaves the registry at once. */
  cancel(runId: number): void;
  /** The latest run of every loadout, replaced on every change. */
  snapshot(): ReadonlyMap<string, LaunchRun>;
  subscribe(listener: () => void): () => void;
}

/** `flow` is the run itself; tests script it. */
export function createLaunchRuns(flow: typeof runLaunchFlow = runLaunchFlow): LaunchRuns {
  let runs: ReadonlyMap<string, LaunchRun> = new Map();
  const controllers = new Map<number, AbortController>();
  // Instance commands still pending, by loadout, also those of runs that were cancelled or failed.
  const pending = new Map<string, Set<Promise<unknown>>>();
  const listeners = new Set<() => void>();
  let nextId = 1;

  const replace = (change: (map: Map<string, LaunchRun>) => void) => {
    const next = new Map(runs);
    change(next);
    runs = next;
    for (const listener of [...listeners]) listener();
  };
  const update = (run: LaunchRun, patch: Partial<Pick<LaunchRun, "view" | "header">>) => {
    const current = runs.get(run.loadoutId);
    if (current?.id !== run.id) return;
    replace((map) => map.set(run.loadoutId, { ...current, ...patch }));
  };

  const track = <T>(loadoutId: string, work: Promise<T>): Promise<T> => {
    let set = pending.get(loadoutId);
    if (!set) pending.set(loadoutId, (set = new Set()));
    const mine = set;
    mine.add(work);
    const done = () => {
      mine.delete(work);
      if (mine.size === 0 && pending.get(loadoutId) === mine) pending.delete(loadoutId);
    };
    work.then(done, done);
    return work;
  };
  const idle = async (loadoutId: string) => {
    for (let set = pending.get(loadoutId); set && set.size > 0; set = pending.get(loadoutId)) {
      await Promise.allSettled([...set]);
    }
  };
  const trackedFiles = (loadoutId: string, files: InstanceStore): InstanceStore => ({
    instanceDir: () => files.instanceDir(),
    list: () => files.list(),
    fetch: (artifact) => track(loadoutId, files.fetch(artifact)),
    remove: (path) => track(loadoutId, files.remove(path)),
  });

  const start = (target: ManifestTarget, ports: LaunchFlowPorts, retry: boolean): LaunchRun => {
    const startedAt = Date.now();
    const run: LaunchRun = {
      id: nextId++,
      loadoutId: target.loadoutId,
      vantorOrigin: target.vantorOrigin,
      view: { state: "running", progress: null },
      header: null,
    };
    const controller = new AbortController();
    controllers.set(run.id, controller);
    const view: LaunchRunView = {
      signal: controller.signal,
      running: (progress) => update(run, { view: { state: "running", progress } }),
      header: (header) => update(run, { header }),
      needSignIn: () => update(run, { view: { state: "signin" } }),
      playing: (handle) => {
        update(run, { view: { state: "playing", handle, exited: false } });
        const ended = () => update(run, { view: { state: "playing", handle, exited: true } });
        handle.wait().then(ended, ended);
      },
      failed: (message, detail) => {
        const show = () => update(run, { view: { state: "error", message, detail } });
        // A retry that fails straight away still shows that it ran.
        if (retry) void shownSince(startedAt).then(show);
        else show();
      },
      refused: (message) => update(run, { view: { state: "error", message, final: true } }),
    };
    const flowPorts: LaunchFlowPorts = {
      ...ports,
      createLaunchPorts: (config) => {
        const made: LaunchPorts = ports.createLaunchPorts(config);
        const tracked: LaunchPorts = { ...made, files: trackedFiles(target.loadoutId, made.files) };
        // A loader installer writes into the instance too: a cancelled run's one ends before the
        // next run starts, so that two never run into the same folders.
        const installer = made.loaderInstaller;
        if (installer) tracked.loaderInstaller = { install: (input) => track(target.loadoutId, installer.install(input)) };
        return tracked;
      },
    };
    const go = () => flow(target, view, flowPorts).finally(() => controllers.delete(run.id));
    replace((map) => map.set(run.loadoutId, run));
    if (pending.has(target.loadoutId)) {
      // What an earlier run still writes into the instance ends before this run looks at it.
      void idle(target.loadoutId).then(() => {
        if (controller.signal.aborted) controllers.delete(run.id);
        else void go();
      });
    } else {
      void go();
    }
    return run;
  };

  return {
    open(target, ports, options) {
      const current = runs.get(target.loadoutId);
      if (current && runActivity(current) !== null) {
        if (sameLoadout(current, target)) return current;
        return {
          id: nextId++,
          loadoutId: target.loadoutId,
          vantorOrigin: target.vantorOrigin,
          view: { state: "error", message: ownerRefusal(current.vantorOrigin, target.vantorOrigin), final: true },
          header: null,
        };
      }
      return start(target, ports, options?.retry ?? false);
    },
    cancel(runId) {
      for (const run of runs.values()) {
        if (run.id !== runId || run.view.state !== "running") continue;
        controllers.get(runId)?.abort();
        replace((map) => map.delete(run.loadoutId));
      }
    },
    snapshot: () => runs,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The page's one registry. */
export const launchRuns: LaunchRuns = createLaunchRuns();

/** What a loadout of a server is doing: only its own server's run counts, never another's of the same id. */
export type ActivityOf = (loadoutId: string, vantorOrigin: string) => LoadoutActivity | null;

/** The run of exactly this loadout of this server, if the registry holds one. */
export function runOf(all: ReadonlyMap<string, LaunchRun>, target: ManifestTarget): LaunchRun | undefined {
  const run = all.get(target.loadoutId);
  return run && sameLoadout(run, target) ? run : undefined;
}

/** What each loadout of each server is doing, kept current. */
export function useLoadoutActivity(runs: LaunchRuns = launchRuns): ActivityOf {
  const all = useSyncExternalStore(runs.subscribe, runs.snapshot);
  return useCallback((loadoutId, vantorOrigin) => runActivity(runOf(all, { loadoutId, vantorOrigin })), [all]);
}

/** A run whose install is under way: what the library and the confirm screen show of it. */
export interface RunInProgress {
  readonly loadoutId: string;
  readonly vantorOrigin: string;
  /** The loadout's name once its manifest has been read. */
  readonly name: string | null;
  readonly progress: LaunchProgress | null;
}

/** The runs still installing, oldest first. */
export function runsInProgress(all: ReadonlyMap<string, LaunchRun>): RunInProgress[] {
  const shown: { id: number; run: RunInProgress }[] = [];
  for (const run of all.values()) {
    if (run.view.state !== "running") continue;
    shown.push({
      id: run.id,
      run: { loadoutId: run.loadoutId, vantorOrigin: run.vantorOrigin, name: run.header?.name ?? null, progress: run.view.progress },
    });
  }
  return shown.sort((a, b) => a.id - b.id).map((entry) => entry.run);
}

/** The runs still installing, kept current: a new list on every change of any run. */
export function useRunsInProgress(runs: LaunchRuns = launchRuns): readonly RunInProgress[] {
  const all = useSyncExternalStore(runs.subscribe, runs.snapshot);
  return useMemo(() => runsInProgress(all), [all]);
}

/** Where an install stands in a few words: its step, with the share downloaded while it downloads. */
export function installProgressText(progress: LaunchProgress | null): string {
  const phase = progress?.phase ?? "resolve";
  const step = launchSteps[Math.min(launchSteps.length - 1, phaseStepIndex[phase])] ?? launchSteps[0];
  const meter = downloadMeter(progress);
  return meter ? `${step} · ${meter.percent}%` : step;
}
