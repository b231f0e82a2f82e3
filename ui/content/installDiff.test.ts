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

  // "/w==" is the byte 0xFF; "77+9" is U+FFFD, the text the listing shows in its place.
  it.each<[string, InstanceFileEntry[], string[]]>([
    ["a mod named by bytes alone", [{ path: "mods/\uFFFD.jar", sizeBytes: 4, rawPath: "bW9kcy//Lmphcg==" }], ["remove mods/\uFFFD.jar by bW9kcy//Lmphcg=="]],
    [
      "a mod named by bytes beside a planned mod of the same text",
      [
        { path: "mods/\uFFFD.jar", sizeBytes: 4, rawPath: "bW9kcy//Lmphcg==" },
        { path: "mods/\uFFFD.jar", sizeBytes: 5 },
      ],
      ["remove mods/\uFFFD.jar by bW9kcy//Lmphcg=="],
    ],
    [
      "a mod named by bytes beside an unplanned mod of the same text",
      [
        { path: "mods/\uFFFD-old.jar", sizeBytes: 4, rawPath: "bW9kcy//LW9sZC5qYXI=" },
        { path: "mods/\uFFFD-old.jar", sizeBytes: 4 },
      ],
      ["remove mods/\uFFFD-old.jar by bW9kcy//LW9sZC5qYXI=", "remove mods/\uFFFD-old.jar"],
    ],
    ["bytes outside mods/ stay the player's", [{ path: "saves/\uFFFD/level.dat", sizeBytes: 4, rawPath: "c2F2ZXMv/y9sZXZlbC5kYXQ=" }], []],
  ])("%s", (_name, listing, removals) => {
    const planned = artifact("mods/\uFFFD.jar", 5);
    const diff = diffInstall({ artifacts: [planned], java: { major: 17 } }, listing);
    const removes = diff.actions.flatMap((a) => (a.kind === "remove" ? [a.rawPath ? `remove ${a.path} by ${a.rawPath}` : `remove ${a.path}`] : []));
    expect(removes).toEqual(removals);
  });

  it("never keeps a planned file on the size of a file that only looks like its name", () => {
    const planned = artifact("mods/\uFFFD.jar", 4);
    const diff = diffInstall({ artifacts: [planned], java: { major: 17 } }, [{ path: "mods/\uFFFD.jar", sizeBytes: 4, rawPath: "bW9kcy//Lmphcg==" }]);
    expect(diff.actions[0]).toEqual({ kind: "download", artifact: planned });
  });
});
