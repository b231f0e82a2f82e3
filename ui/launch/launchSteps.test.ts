import { downloadDetailLabel, downloadMeter, stepStatus } from "./launchSteps";
import type { LaunchPhase } from "./launchProgress";

describe("stepStatus", () => {
  const row = (phase: LaunchPhase) => [0, 1, 2, 3, 4].map((index) => stepStatus(phase, index));
  it.each([
    ["resolve", ["active", "pending", "pending", "pending", "pending"]],
    ["plan", ["active", "pending", "pending", "pending", "pending"]],
    ["download", ["done", "active", "pending", "pending", "pending"]],
    ["verify", ["done", "active", "pending", "pending", "pending"]],
    ["java", ["done", "done", "active", "pending", "pending"]],
    ["loader", ["done", "done", "done", "active", "pending"]],
    // A loader without an installer never reports "loader": its step is done at "spawn".
    ["spawn", ["done", "done", "done", "done", "active"]],
    ["done", ["done", "done", "done", "done", "done"]],
  ] as const)("%s", (phase, expected) => {
    expect(row(phase)).toEqual(expected);
  });
});

describe("downloadDetailLabel", () => {
  it.each([
    ["assets/objects/ab/abcdef", "Game assets"],
    ["libraries/org/lwjgl/lwjgl.jar", "Libraries"],
    ["client.jar", "Minecraft client"],
    ["versions/client.jar", "client.jar"],
    ["mods/sodium-0.5.jar", "sodium-0.5.jar"],
    ["natives/", "natives"],
    ["///", "///"],
    ["assets", "assets"],
  ])("%s → %s", (path, label) => {
    expect(downloadDetailLabel(path)).toBe(label);
  });
});

describe("downloadMeter", () => {
  const MiB = 1_048_576;
  it.each([
    ["no progress", null, null],
    ["another phase", { phase: "java", completedBytes: 5, totalBytes: 10 }, null],
    ["nothing to download", { phase: "download", completedBytes: 0, totalBytes: 0 }, null],
    [
      "with a detail",
      { phase: "download", completedBytes: 12.5 * MiB, totalBytes: 301 * MiB, detail: "libraries/a.jar" },
      { percent: 4, line: "Libraries · 13 MB / 301 MB · 4%" },
    ],
    ["without a detail", { phase: "download", completedBytes: 0, totalBytes: 2 * MiB }, { percent: 0, line: "0 MB / 2.0 MB · 0%" }],
    // Each side reads in its own unit, so a small part of a large total is not "0 GB".
    [
      "megabytes of gigabytes",
      { phase: "download", completedBytes: 12.5 * MiB, totalBytes: 1.2 * 1024 * MiB },
      { percent: 1, line: "13 MB / 1.2 GB · 1%" },
    ],
    [
      "hundreds of megabytes of gigabytes",
      { phase: "download", completedBytes: 300 * MiB, totalBytes: 1.5 * 1024 * MiB },
      { percent: 20, line: "300 MB / 1.5 GB · 20%" },
    ],
    ["kilobytes of megabytes", { phase: "download", completedBytes: 40 * 1024, totalBytes: 301 * MiB }, { percent: 0, line: "40 KB / 301 MB · 0%" }],
    ["a half rounds up", { phase: "download", completedBytes: 1, totalBytes: 200 }, { percent: 1, line: "1 KB / 1 KB · 1%" }],
    ["never above 100", { phase: "download", completedBytes: 30, totalBytes: 20 }, { percent: 100, line: "1 KB / 1 KB · 100%" }],
  ] as const)("%s", (_name, progress, expected) => {
    expect(downloadMeter(progress)).toEqual(expected);
  });
});
