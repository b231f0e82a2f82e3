import { diffInstall } from "./installDiff";
import type { ArtifactDto, InstanceFileEntry } from "./installTypes";

const artifact = (path: string, sizeBytes: number, sha1?: string): ArtifactDto => ({
  kind: path.startsWith("mods/") ? "mod" : "library",
  path,
  url: `https://files.test/${path}`,
  sizeBytes,
  ...(sha1 ? { sha1 } : {}),
});

describe("diffInstall", () => {
  it.each<[string, ArtifactDto, InstanceFileEntry | null, "keep" | "download"]>([
    ["a file of the planned size", artifact("libraries/a.jar", 10), { path: "libraries/a.jar", sizeBytes: 10 }, "keep"],
    ["a file of another size", artifact("libraries/a.jar", 10), { path: "libraries/a.jar", sizeBytes: 9 }, "download"],
    ["a missing file", artifact("libraries/a.jar", 10), null, "download"],
    ["equal digests on both sides, whatever the sizes", artifact("a.jar", 10, "AB".repeat(20)), { path: "a.jar", sizeBytes: 3, sha1: "ab".repeat(20) }, "keep"],
    ["different digests on both sides", artifact("a.jar", 10, "ab".repeat(20)), { path: "a.jar", sizeBytes: 10, sha1: "cd".repeat(20) }, "download"],
    // A size of 0 is an unknown size; a whole non-empty file at the path is kept, so an
    // unchanged loadout downloads nothing at its second launch.
    ["an unknown size with a non-empty file", artifact("libraries/loader.jar", 0), { path: "libraries/loader.jar", sizeBytes: 52_113 }, "keep"],
    ["an unknown size with an empty file", artifact("libraries/loader.jar", 0), { path: "libraries/loader.jar", sizeBytes: 0 }, "download"],
    ["an unknown size with no file", artifact("libraries/loader.jar", 0), null, "download"],
  ])("%s: %s", (_name, planned, onDisk, expected) => {
    const diff = diffInstall({ artifacts: [planned], java: { major: 17 } }, onDisk ? [onDisk] : []);
    expect(diff.actions).toEqual([{ kind: expected, artifact: planned }]);
  });

  it("sums the planned sizes of downloads and removes only unplanned mods, after the plan's actions", () => {
    const plan = {
      artifacts: [artifact("client.jar", 100), artifact("mods/kept.jar", 5), artifact("mods/new.jar", 7), artifact("libraries/b.jar", 3)],
      java: { major: 21 },
    };
    const listing: InstanceFileEntry[] = [
      { path: "mods/old.jar", sizeBytes: 4 },
      { path: "client.jar", sizeBytes: 100 },
      { path: "config/sodium.json", sizeBytes: 2 },
      { path: "mods/kept.jar", sizeBytes: 5 },
      { path: "saves/world/level.dat", sizeBytes: 9 },
      { path: "modsettings.txt", sizeBytes: 1 },
      { path: "mods/config/inner.toml", sizeBytes: 1 },
    ];
    const diff = diffInstall(plan, listing);
    expect(diff.actions.map((a) => (a.kind === "remove" ? `remove ${a.path}` : `${a.kind} ${a.artifact.path}`))).toEqual([
      "keep client.jar",
      "keep mods/kept.jar",
      "download mods/new.jar",
      "download libraries/b.jar",
      "remove mods/old.jar",
      "remove mods/config/inner.toml",
    ]);
    expect(diff.downloadBytes).toBe(10);
    expect(diff.java).toEqual({ major: 21 });
  });
});
