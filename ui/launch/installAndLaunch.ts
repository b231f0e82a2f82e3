// The one road from a loadout to a running game: the manifest again, the player's choices, the
// resolved version and plan, the instance brought up to date, Java, the loader, the start.

import { diffInstall } from "../content/installDiff";
import { buildInstallPlan, mergeInstalledProfile } from "../content/installPlan";
import type { ArtifactDto, InstallAction } from "../content/installTypes";
import { defaultLauncherTarget, type LauncherTarget } from "../content/launchTarget";
import { validateLoadoutManifest } from "../loadout/loadoutManifest";
import { manifestUrl, type ManifestTarget } from "../servers/manifest";
import { isRecord, type JsonRecord } from "../shell/jsonReaders";
import { modKey, readModEntries, readModEntry, type ModEntry } from "../shell/modEntry";
import type { GameHandle } from "./gameLauncher";
import type { LaunchPorts } from "./launchPorts";
import type { LaunchPhase } from "./launchProgress";
import { buildLaunchSpec, unknownPlaceholders, type LaunchSpecInput } from "./launchSpec";

export type LaunchTarget = ManifestTarget;

export interface LaunchOptions
  extends Pick<
    LaunchSpecInput,
    "identity" | "maxMemoryMib" | "classpathSeparator" | "extraJvmArgs" | "windowWidth" | "windowHeight"
  > {
  platform?: LauncherTarget;
  /** Replacement builds for mods of the manifest. */
  modVersionEntries?: readonly ModEntry[];
  /** Mods the player added, with the libraries they need. */
  extraModEntries?: readonly ModEntry[];
  disabledModKeys?: readonly string[];
  /**
   * The player cancelled: no step starts after the abort (downloads in flight finish first), and
   * the run rejects with `LaunchCancelled`.
   */
  signal?: AbortSignal;
}

/** A run stopped because the player cancelled it. */
export class LaunchCancelled extends Error {
  constructor() {
    super("The launch was cancelled.");
    this.name = "LaunchCancelled";
  }
}

/** At most this many `instance_fetch` calls are pending at once. */
export const MAX_PARALLEL_DOWNLOADS = 8;

/**
 * The candidates, in order, that clash neither with a loadout mod nor with an earlier accepted
 * candidate, by mod key or by slug in any letter case.
 */
export function uniqueExtraMods(loadoutMods: readonly ModEntry[], candidates: readonly ModEntry[]): ModEntry[] {
  const keys = new Set<string>();
  const slugs = new Set<string>();
  const remember = (mod: ModEntry) => {
    keys.add(modKey(mod));
    const slug = mod.slug.toLowerCase();
    if (slug) slugs.add(slug);
  };
  loadoutMods.forEach(remember);
  const accepted: ModEntry[] = [];
  for (const candidate of candidates) {
    const slug = candidate.slug.toLowerCase();
    if (keys.has(modKey(candidate)) || (slug !== "" && slugs.has(slug))) continue;
    accepted.push(candidate);
    remember(candidate);
  }
  return accepted;
}

function keyOf(element: unknown): string | null {
  const entry = readModEntry(element);
  return entry ? modKey(entry) : null;
}

/** The raw manifest with the player's version choices, added mods and switched-off mods applied. */
function applyModChoices(raw: unknown, options: LaunchOptions): unknown {
  if (!isRecord(raw) || !Array.isArray(raw.mods)) return raw;
  let mods: unknown[] = raw.mods;
  const vanilla = raw.loader === "vanilla";

  const versionEntries = options.modVersionEntries ?? [];
  if (versionEntries.length > 0 && !vanilla) {
    const byKey = new Map<string, ModEntry>();
    for (const entry of versionEntries) if (!byKey.has(modKey(entry))) byKey.set(modKey(entry), entry);
    mods = mods.map((element) => {
      const mod = readModEntry(element);
      const replacement = mod ? byKey.get(modKey(mod)) : undefined;
      if (!mod || !replacement || replacement.versionId === mod.versionId) return element;
      return { ...replacement, required: mod.required, reason: mod.reason };
    });
  }

  const extras = options.extraModEntries ?? [];
  if (extras.length > 0 && !vanilla) {
    mods = [...mods, ...uniqueExtraMods(readModEntries(mods), extras)];
  }

  const disabled = new Set(options.disabledModKeys ?? []);
  if (disabled.size > 0) {
    mods = mods.filter((element) => {
      const key = keyOf(element);
      return !(key !== null && disabled.has(key) && (element as JsonRecord).required !== true);
    });
  }

  return mods === raw.mods ? raw : { ...raw, mods };
}

function versionFields(raw: unknown): { minecraftVersion: string; loader: string; loaderVersion: string } {
  if (
    !isRecord(raw) ||
    typeof raw.mcVersion !== "string" ||
    typeof raw.loader !== "string" ||
    typeof raw.loaderVersion !== "string"
  ) {
    // Nothing can be resolved from such a manifest; let the manifest check word the problem.
    validateLoadoutManifest(raw);
    throw new Error("Loadout manifest is missing version fields.");
  }
  return { minecraftVersion: raw.mcVersion, loader: raw.loader, loaderVersion: raw.loaderVersion };
}

/** Keeps the access token out of anything that may be shown or logged. */
function withoutSecret(reason: unknown, secret: string | undefined): unknown {
  if (!secret) return reason;
  if (typeof reason === "string") return reason.split(secret).join("[hidden]");
  if (reason instanceof Error && reason.message.includes(secret)) {
    reason.message = reason.message.split(secret).join("[hidden]");
  }
  return reason;
}

export async function runInstallAndLaunch(
  target: LaunchTarget,
  ports: LaunchPorts,
  options: LaunchOptions = {},
): Promise<GameHandle> {
  try {
    return await installAndLaunch(target, ports, options);
  } catch (reason) {
    throw withoutSecret(reason, options.identity?.accessToken);
  }
}

async function installAndLaunch(target: LaunchTarget, ports: LaunchPorts, options: LaunchOptions): Promise<GameHandle> {
  const report = (phase: LaunchPhase, completedBytes: number, totalBytes: number, detail?: string) =>
    ports.progress.report(detail === undefined ? { phase, completedBytes, totalBytes } : { phase, completedBytes, totalBytes, detail });

  const cancelled = () => options.signal?.aborted === true;
  const goOn = () => {
    if (cancelled()) throw new LaunchCancelled();
  };

  report("resolve", 0, 0);
  // The session was checked when the screen fetched the manifest; a refusal now is an error,
  // not a reason to link again.
  const raw = await ports.fetcher.getJson(manifestUrl(target));
  goOn();
  const chosen = applyModChoices(raw, options);
  const version = await ports.versionResolver.resolve(versionFields(chosen));
  goOn();
  let plan = buildInstallPlan({ manifest: validateLoadoutManifest(chosen), loadoutId: target.loadoutId, version });
  report("plan", 0, 0);

  const diff = diffInstall(plan, await ports.files.list());
  for (const action of diff.actions) {
    if (action.kind !== "remove") continue;
    goOn();
    await ports.files.remove(action.path, action.rawPath);
  }

  // The progress line's total is what the downloads are known to weigh: a file whose size nobody
  // declared joins it once it has arrived, and no file is counted twice.
  let completed = 0;
  let total = 0;
  const counted = new Set<string>();
  const download = async (artifacts: readonly ArtifactDto[]) => {
    for (const artifact of artifacts) {
      if (counted.has(artifact.path)) continue;
      counted.add(artifact.path);
      total += artifact.sizeBytes;
    }
    let next = 0;
    const worker = async () => {
      // A cancelled run takes no further artifact; the one in hand finishes.
      while (next < artifacts.length && !cancelled()) {
        const artifact = artifacts[next] as ArtifactDto;
        next += 1;
        report("download", completed, total, artifact.path);
        const received = await ports.files.fetch(artifact);
        let size = artifact.sizeBytes;
        if (size === 0 && typeof received === "number" && received > 0) {
          size = received;
          total += size;
        }
        completed += size;
        report("download", completed, total, artifact.path);
      }
    };
    // The first failed download fails the run at once; the other workers still finish their
    // files and the rest of the queue, which a later run then keeps.
    await Promise.all(Array.from({ length: Math.min(MAX_PARALLEL_DOWNLOADS, artifacts.length) }, worker));
    goOn();
  };
  const downloadsOf = (actions: readonly InstallAction[]) =>
    actions.flatMap((action) => (action.kind === "download" ? [action.artifact] : []));
  await download(downloadsOf(diff.actions));

  report("java", completed, total);
  const javaPath = await ports.java.ensure(plan.java.major);
  goOn();

  if (plan.loaderInstaller) {
    if (!ports.loaderInstaller) throw new Error(`${plan.loader.kind} needs an installer-capable launcher build.`);
    const spec = plan.loaderInstaller;
    // An installer of the older kind names its version id itself; until it has, the build says which.
    report("loader", completed, total, spec.versionId || `${spec.loader} ${spec.minecraftVersion}-${spec.loaderVersion}`);
    const profile = await ports.loaderInstaller.install({ javaPath, spec });
    goOn();
    plan = mergeInstalledProfile(plan, profile, options.platform ?? defaultLauncherTarget());
    // Its profile's libraries are known only now: what the instance lacks of them comes next.
    if (spec.ownProfile) await download(downloadsOf(diffInstall(plan, await ports.files.list()).actions));
  }

  // An unknown placeholder is left empty for the game; said here so that the next one is seen.
  for (const name of unknownPlaceholders(plan)) {
    console.warn(`[vantor-launcher] ${plan.versionName} names the unknown placeholder \${${name}}; it is left empty`);
  }

  report("spawn", completed, total);
  const spec = buildLaunchSpec({
    resolved: plan,
    instanceDir: ports.files.instanceDir(),
    javaPath,
    identity: options.identity ?? null,
    maxMemoryMib: options.maxMemoryMib,
    classpathSeparator: options.classpathSeparator,
    extraJvmArgs: options.extraJvmArgs,
    windowWidth: options.windowWidth,
    windowHeight: options.windowHeight,
  });
  const handle = await ports.spawner.spawn(spec);
  report("done", total, total);
  return handle;
}
