// The five steps the launching screen shows for the pipeline's phases, and the detail line of the
// download step.

import { formatSize } from "../shell/formatSize";
import type { LaunchPhase, LaunchProgress } from "./launchProgress";

export const launchSteps = ["Preparing", "Downloading files", "Java runtime", "Mod loader", "Starting the game"] as const;

/** The index of the step a phase belongs to; "done" lies past the last step. */
export const phaseStepIndex: Readonly<Record<LaunchPhase, number>> = {
  resolve: 0,
  plan: 0,
  download: 1,
  verify: 1,
  java: 2,
  loader: 3,
  spawn: 4,
  done: 5,
};

export type StepStatus = "done" | "active" | "pending";

export function stepStatus(phase: LaunchPhase, index: number): StepStatus {
  const current = phaseStepIndex[phase];
  if (index < current) return "done";
  return index === current ? "active" : "pending";
}

/** What the file being downloaded is, in the player's words. */
export function downloadDetailLabel(path: string): string {
  if (path.startsWith("assets/")) return "Game assets";
  if (path.startsWith("libraries/")) return "Libraries";
  if (path === "client.jar") return "Minecraft client";
  const segments = path.split("/").filter((segment) => segment !== "");
  return segments.length > 0 ? (segments[segments.length - 1] as string) : path;
}

export interface DownloadMeter {
  /** Whole percent, 0 to 100. */
  percent: number;
  /** The detail line under the bar, for example "Libraries · 13 MB / 301 MB · 4%". */
  line: string;
}

/** The bar of the download step, or nothing when its size is unknown (an indeterminate bar then). */
export function downloadMeter(progress: LaunchProgress | null): DownloadMeter | null {
  if (!progress || progress.phase !== "download" || !(progress.totalBytes > 0)) return null;
  const percent = Math.min(100, Math.round((progress.completedBytes / progress.totalBytes) * 100));
  const what = progress.detail ? `${downloadDetailLabel(progress.detail)} · ` : "";
  return {
    percent,
    // Each side in its own unit: 12.5 MB of 1.2 GB reads "13 MB / 1.2 GB", never "0 GB / 1.2 GB".
    line: `${what}${formatSize(progress.completedBytes)} / ${formatSize(progress.totalBytes)} · ${percent}%`,
  };
}
