// One run of the launching screen: everything a launch needs gathered in a fixed order (identity,
// manifest, session, settings, the player's choices, the compatibility check), the instance
// prepared, the pipeline run with its progress painted at most once per display frame, and the
// launch recorded in the library. The caller supplies a view that takes what the run shows and
// whose signal cancels the run: no step starts after it, and nothing more is shown.

import { compatibilityBlocker, checkCompatibility, type CompatibilityInput, type CompatibilityReport } from "../content/compatibility";
import type { LauncherTarget } from "../content/launchTarget";
import { acquireMinecraftIdentity, type MinecraftIdentity } from "../identity";
import type { LoadoutManifest } from "../loadout/loadoutManifest";
import { ownerRefusal, sameLoadout } from "../servers/loadoutOwner";
import { fetchLoadoutManifest, type ManifestTarget } from "../servers/manifest";
import { getSessionToken } from "../servers/session";
import { invoke as bridgeInvoke, isDesktopShell } from "../shell/bridge";
import { currentLibrary, upsertLibraryEntry, type LibraryEntry, type LibraryEntryInput } from "../shell/libraryStore";
import { modKey, type ModEntry } from "../shell/modEntry";
import { currentSettings, type LauncherSettings } from "../shell/settingsStore";
import { splitJvmArgs } from "../shell/textHelpers";
import { displayFrames, frameTask, type FrameClock } from "./frameTask";
import type { GameHandle, InvokeFn } from "./gameLauncher";
import { LaunchCancelled, runInstallAndLaunch, uniqueExtraMods, type LaunchOptions, type LaunchTarget } from "./installAndLaunch";
import { createLaunchPorts, getLauncherTarget, type LaunchPorts, type LaunchPortsConfig } from "./launchPorts";
import type { LaunchProgress } from "./launchProgress";

export const DESKTOP_ONLY = "Launching is only available in the desktop app.";
export const LAUNCH_FAILED = "The launch failed.";

/** What the run needs of the page and the native side; tests script every one of them. */
export interface LaunchFlowPorts {
  desktop(): boolean;
  acquireIdentity(): Promise<MinecraftIdentity | null>;
  fetchManifest(target: ManifestTarget): Promise<LoadoutManifest>;
  sessionToken(origin: string): Promise<string | null>;
  settings(): LauncherSettings;
  libraryEntry(loadoutId: string): LibraryEntry | undefined;
  checkCompatibility(input: CompatibilityInput): Promise<CompatibilityReport>;
  launcherTarget(): Promise<LauncherTarget>;
  /** `instance_dir`, `game_options_sync` and `server_list_seed`. */
  invoke: InvokeFn;
  createLaunchPorts(config: LaunchPortsConfig): LaunchPorts;
  runInstallAndLaunch(target: LaunchTarget, ports: LaunchPorts, options: LaunchOptions): Promise<GameHandle>;
  recordLaunch(entry: LibraryEntryInput): void;
  frames: FrameClock;
}

export const pageLaunchFlowPorts: LaunchFlowPorts = {
  desktop: isDesktopShell,
  acquireIdentity: () => acquireMinecraftIdentity(),
  fetchManifest: (target) => fetchLoadoutManifest(target),
  sessionToken: getSessionToken,
  settings: currentSettings,
  libraryEntry: (loadoutId) => currentLibrary().find((entry) => entry.loadoutId === loadoutId),
  checkCompatibility: (input) => checkCompatibility(input),
  launcherTarget: () => getLauncherTarget(),
  invoke: bridgeInvoke,
  createLaunchPorts: (config) => createLaunchPorts(config),
  runInstallAndLaunch,
  recordLaunch: upsertLibraryEntry,
  frames: displayFrames,
};

export interface LaunchHeader {
  name: string;
  /** The manifest names a server, which the game joins by itself. */
  autoJoins: boolean;
}

/** Where a run shows what it does. Nothing is shown once `signal` is aborted. */
export interface LaunchRunView {
  /** Aborted when the player cancels the run. */
  signal: AbortSignal;
  running(progress: LaunchProgress | null): void;
  header(header: LaunchHeader | null): void;
  needSignIn(): void;
  playing(handle: GameHandle): void;
  /** `detail`: the cause in the native layer's words, when the failure was not the page's own. */
  failed(message: string, detail?: string): void;
  /** The loadout id belongs to another server: nothing was done, and trying again cannot help. */
  refused(message: string): void;
}

/**
 * The handle with its one `launch_wait`, started now. Every started game is waited for, also when
 * nobody shows it (the player pressed Cancel), so its end is collected; and a second wait could
 * only answer -1 once the first one has taken the exit code.
 */
export function watchedGame(handle: GameHandle): GameHandle {
  const exit = handle.wait();
  exit.catch(() => {});
  return { ...handle, wait: () => exit };
}

/** The pipeline's mod inputs after the compatibility check. */
function modInputs(manifest: LoadoutManifest, added: readonly ModEntry[], report: CompatibilityReport) {
  const selected = new Map<string, ModEntry>();
  for (const result of report.results) {
    if (result.selected) selected.set(modKey(result.original), result.selected);
  }
  const manifestKeys = new Set(manifest.mods.map(modKey));
  const modVersionEntries = report.replacements.filter((entry) => manifestKeys.has(modKey(entry)));
  const addedAfterCheck = added.map((mod) => selected.get(modKey(mod)) ?? mod);
  const extraModEntries = uniqueExtraMods(manifest.mods, [...addedAfterCheck, ...report.dependencies]);
  return { modVersionEntries, extraModEntries };
}

export async function runLaunchFlow(target: ManifestTarget, view: LaunchRunView, ports: LaunchFlowPorts): Promise<void> {
  if (!ports.desktop()) {
    view.failed(DESKTOP_ONLY);
    return;
  }
  // The library entry of the id is its server's: a run for another server's target never reads
  // that entry's choices, never installs over its files and never records itself in its place.
  const held = ports.libraryEntry(target.loadoutId);
  if (held && !sameLoadout(held, target)) {
    view.refused(ownerRefusal(held.vantorOrigin, target.vantorOrigin));
    return;
  }
  const gone = () => view.signal.aborted;
  const goOn = () => {
    if (gone()) throw new LaunchCancelled();
  };
  view.header(null);
  view.running(null);

  // Only the newest report of a frame is painted; once the run has ended none is.
  let latest: LaunchProgress | null = null;
  let taking = true;
  const repaint = frameTask(() => {
    if (taking && latest && !gone()) view.running(latest);
  }, ports.frames);
  const onProgress = (progress: LaunchProgress) => {
    if (!taking) return;
    latest = progress;
    repaint.schedule();
  };
  const stopTaking = () => {
    taking = false;
    repaint.cancel();
  };

  try {
    const identity = await ports.acquireIdentity();
    goOn();
    if (!identity) {
      view.needSignIn();
      return;
    }

    const manifest = await ports.fetchManifest(target);
    goOn();
    view.header({ name: manifest.name, autoJoins: manifest.serverAddress !== undefined });

    const session = await ports.sessionToken(target.vantorOrigin);
    goOn();
    const settings = ports.settings();
    const entry = ports.libraryEntry(target.loadoutId);
    const disabledMods = entry?.disabledMods ?? [];
    const overrides = entry?.modVersionOverrides ?? {};
    const added = uniqueExtraMods(manifest.mods, entry?.extraMods ?? []);

    const report = await ports.checkCompatibility({
      mods: [...manifest.mods, ...added],
      loader: manifest.loader,
      mcVersion: manifest.mcVersion,
      policy: settings.modUpdatePolicy,
      overrides,
    });
    goOn();
    const blocker = compatibilityBlocker(report, manifest.mcVersion);
    if (blocker) throw blocker;
    const { modVersionEntries, extraModEntries } = modInputs(manifest, added, report);

    const platform = await ports.launcherTarget();
    goOn();
    const instanceDir = await ports.invoke<string>("instance_dir", { loadoutId: target.loadoutId });
    goOn();
    // Neither file is worth failing a launch over.
    await ports.invoke("game_options_sync", { loadoutId: target.loadoutId }).catch(() => {});
    goOn();
    if (manifest.serverAddress !== undefined) {
      await ports
        .invoke("server_list_seed", { loadoutId: target.loadoutId, name: manifest.name, address: manifest.serverAddress })
        .catch(() => {});
      goOn();
    }

    const pipelinePorts = ports.createLaunchPorts({
      loadoutId: target.loadoutId,
      instanceDir,
      platform,
      preferBundled: settings.javaRuntime === "bundled",
      onProgress,
      vantorOrigin: target.vantorOrigin,
      vantorSession: session,
    });
    const options: LaunchOptions = {
      identity,
      maxMemoryMib: settings.memoryGb * 1024,
      platform,
      classpathSeparator: platform.os === "windows" ? ";" : ":",
      disabledModKeys: disabledMods,
      extraModEntries,
      modVersionEntries,
      extraJvmArgs: splitJvmArgs(settings.jvmArgs),
      signal: view.signal,
    };
    if (settings.windowSize) {
      options.windowWidth = settings.windowSize.width;
      options.windowHeight = settings.windowSize.height;
    }
    const handle = watchedGame(
      await ports.runInstallAndLaunch({ vantorOrigin: target.vantorOrigin, loadoutId: target.loadoutId }, pipelinePorts, options),
    );

    stopTaking();
    if (gone()) {
      // Cancelled while the start was already under way: the player asked for no game.
      handle.kill().catch(() => {});
      return;
    }
    const record: LibraryEntryInput = {
      loadoutId: target.loadoutId,
      vantorOrigin: target.vantorOrigin,
      name: manifest.name,
      summary: manifest.summary,
      loader: manifest.loader,
      mcVersion: manifest.mcVersion,
    };
    if (manifest.hash !== "") record.installedHash = manifest.hash;
    ports.recordLaunch(record);
    view.playing(handle);
  } catch (error) {
    if (!gone()) {
      if (error instanceof Error) view.failed(error.message);
      else view.failed(LAUNCH_FAILED, typeof error === "string" && error !== "" ? error : undefined);
    }
  } finally {
    stopTaking();
  }
}
