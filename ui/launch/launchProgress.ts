// Progress of one install-and-launch run, as the launching screen receives it.

/** "verify" belongs to the screen's vocabulary; the pipeline never reports it. */
export type LaunchPhase = "resolve" | "plan" | "download" | "verify" | "java" | "loader" | "spawn" | "done";

export interface LaunchProgress {
  phase: LaunchPhase;
  /** Declared sizes of the downloads finished so far. */
  completedBytes: number;
  totalBytes: number;
  /** The artifact's instance-relative path, or the loader profile's version id. */
  detail?: string;
}
