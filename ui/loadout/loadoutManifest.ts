// Loadout manifests: the checks a manifest must pass before anything is downloaded, and the
// validated form every caller receives.

import { isRecord, textOf } from "../shell/jsonReaders";
import { readModEntries, type ModEntry } from "../shell/modEntry";
import { fileNameProblem, isManifestLoader, isModLoader, isTrustedDownloadUrl, trustedDownloadHref } from "./providers";
import { isReleaseVersion } from "./releaseVersion";
import { formatServerAddress, parseServerAddress } from "./serverAddress";

/** A manifest that has passed every check, as every caller receives it. */
export interface LoadoutManifest {
  name: string;
  summary: string | null;
  mcVersion: string;
  /** "vanilla", "fabric", "quilt", "neoforge" or "forge". */
  loader: string;
  /** "" for vanilla. */
  loaderVersion: string;
  mods: ModEntry[];
  /** The server's own hash of the loadout, "" when it sent none. */
  hash: string;
  /** The game server to join, normalised; absent when the manifest names no valid one. */
  serverAddress?: string;
}

export interface ManifestRuleInput {
  mcVersion: string;
  loader: string;
  loaderVersion: string;
  mods: readonly ModEntry[];
}

export interface ManifestRuleResult {
  ok: boolean;
  errors: string[];
}

const DEFAULT_MANIFEST_NAME = "Client pack";

/** How many problems a refusal names before it counts the rest. */
const NAMED_PROBLEMS = 3;
/**
 * The problems as one text a person can read, however many a hostile answer makes: the first few
 * in the order found, joined by "; ", then how many more there are ("; and 99997 more").
 */
export function listProblems(problems: readonly string[]): string {
  const named = problems.slice(0, NAMED_PROBLEMS).join("; ");
  const more = problems.length - NAMED_PROBLEMS;
  return more > 0 ? `${named}; and ${more} more` : named;
}

/** The refusal of a loadout whose manifest breaks the rules. */
export function untrustedManifestError(problems: readonly string[]): Error {
  return new Error(`Untrusted or invalid loadout manifest: ${listProblems(problems)}`);
}

function isBlank(value: unknown): boolean {
  return textOf(value).trim().length === 0;
}

/** Every reason the loadout may not be installed, in the order found. */
export function checkManifestRules(input: ManifestRuleInput): ManifestRuleResult {
  const errors: string[] = [];
  const mcVersion = textOf(input.mcVersion);
  const mods = Array.isArray(input.mods) ? input.mods : [];

  if (mcVersion.trim().length === 0) errors.push("Minecraft version is required.");
  else if (!isReleaseVersion(mcVersion)) errors.push("Minecraft version must be an explicit release.");

  if (input.loader === "vanilla") {
    if (!isBlank(input.loaderVersion)) errors.push("A vanilla manifest cannot pin a loader version.");
    if (mods.length > 0) errors.push("A vanilla manifest cannot carry mods.");
  } else {
    if (!isModLoader(textOf(input.loader))) errors.push("A supported mod loader is required.");
    if (mods.length > 0 && isBlank(input.loaderVersion)) errors.push("Loader version is required.");
    const seen = new Set<string>();
    for (const mod of mods) {
      const slug = textOf(mod.slug);
      const key = slug.toLowerCase();
      if (seen.has(key)) errors.push(`"${slug}" is listed more than once.`);
      seen.add(key);
      const resolved =
        textOf(mod.versionId) !== "" &&
        textOf(mod.fileName) !== "" &&
        textOf(mod.downloadUrl) !== "" &&
        textOf(mod.sha1) !== "" &&
        // Written as a positive test so that a size that is not a number counts as missing.
        mod.fileSizeBytes > 0;
      if (!resolved) {
        errors.push(`"${slug}" is missing resolved file metadata.`);
        continue;
      }
      if (!isTrustedDownloadUrl(mod.downloadUrl)) {
        errors.push(`"${slug}" download URL is not a host launchers accept.`);
      }
      const nameProblem = fileNameProblem(mod.fileName);
      if (nameProblem) errors.push(`"${slug}" ${nameProblem}.`);
    }
  }
  return { ok: errors.length === 0, errors };
}

/** Checks a parsed manifest and answers it in its validated form; throws at the first failure. */
export function validateLoadoutManifest(value: unknown): LoadoutManifest {
  if (!isRecord(value)) throw new Error("Loadout manifest is not an object.");
  const { mcVersion, loader, loaderVersion, mods } = value;
  if (typeof mcVersion !== "string" || typeof loaderVersion !== "string") {
    throw new Error("Loadout manifest is missing version fields.");
  }
  if (typeof loader !== "string" || !isManifestLoader(loader)) {
    throw new Error(`Loadout manifest has an unsupported loader: ${String(loader)}.`);
  }
  if (!Array.isArray(mods)) throw new Error("Loadout manifest has no mods list.");
  const entries = readModEntries(mods);
  if (entries.length < mods.length) throw new Error("Loadout manifest has malformed mod entries.");
  const rules = checkManifestRules({ mcVersion, loader, loaderVersion, mods: entries });
  if (!rules.ok) throw untrustedManifestError(rules.errors);

  const manifest: LoadoutManifest = {
    name: typeof value.name === "string" && value.name.trim().length > 0 ? value.name : DEFAULT_MANIFEST_NAME,
    summary: typeof value.summary === "string" ? value.summary : null,
    mcVersion,
    loader,
    loaderVersion,
    // Each address as its checked host reads it (the rules above passed every one).
    mods: entries.map((mod) => ({ ...mod, downloadUrl: trustedDownloadHref(mod.downloadUrl) ?? mod.downloadUrl })),
    hash: typeof value.hash === "string" ? value.hash : "",
  };
  const address = parseServerAddress(value.serverAddress);
  if (address) manifest.serverAddress = formatServerAddress(address);
  return manifest;
}
