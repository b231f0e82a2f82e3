import type { ModEntry } from "../shell/modEntry";
import { modEntry } from "../shell/testing/modEntries";
import { checkManifestRules, listProblems, validateLoadoutManifest } from "./loadoutManifest";
import { rawManifest } from "./testing/manifests";

function mod(overrides: Partial<ModEntry> = {}): ModEntry {
  return modEntry("sodium", overrides);
}

describe("checkManifestRules", () => {
  const base = { mcVersion: "1.20.1", loader: "fabric", loaderVersion: "0.15.7", mods: [] as ModEntry[] };

  it.each<[string, Partial<typeof base>, string[]]>([
    ["a forge loadout without mods may leave the loader version empty", { loader: "forge", loaderVersion: "" }, []],
    ["a forge loadout with a mod needs a loader version", { loader: "forge", loaderVersion: " ", mods: [mod()] }, ["Loader version is required."]],
    ["a vanilla loadout with a blank loader version passes", { loader: "vanilla", loaderVersion: " " }, []],
    ["a vanilla loadout cannot pin a loader version", { loader: "vanilla", loaderVersion: "0.16.0" }, ["A vanilla manifest cannot pin a loader version."]],
    ["a version with blanks around it passes", { mcVersion: " 1.20.1 " }, []],
    ["a release candidate is refused", { mcVersion: "1.20.1-rc1" }, ["Minecraft version must be an explicit release."]],
    ["a blank version is required", { mcVersion: "  " }, ["Minecraft version is required."]],
    ["an unknown loader", { loader: "liteloader" }, ["A supported mod loader is required."]],
    [
      "every failure at once, in order",
      { mcVersion: "", loader: "vanilla", loaderVersion: "1", mods: [mod()] },
      ["Minecraft version is required.", "A vanilla manifest cannot pin a loader version.", "A vanilla manifest cannot carry mods."],
    ],
    [
      "a repeated slug in other letter case names the repeating entry",
      { mods: [mod({ slug: "Sodium" }), mod({ slug: "sodium" })] },
      ['"sodium" is listed more than once.'],
    ],
    [
      "missing metadata hides the untrusted address",
      { mods: [mod({ fileSizeBytes: 0, downloadUrl: "https://evil.example/x.jar" })] },
      ['"sodium" is missing resolved file metadata.'],
    ],
    ...(["versionId", "fileName", "downloadUrl", "sha1"] as const).map(
      (field): [string, Partial<typeof base>, string[]] => [
        `an empty ${field} is missing metadata`,
        { mods: [mod({ [field]: "" })] },
        ['"sodium" is missing resolved file metadata.'],
      ],
    ),
    ["a size that is not a number is missing metadata", { mods: [mod({ fileSizeBytes: Number.NaN })] }, ['"sodium" is missing resolved file metadata.']],
    [
      "an untrusted download host",
      { mods: [mod({ downloadUrl: "https://notcdn.modrinth.com.evil.example/x.jar" })] },
      ['"sodium" download URL is not a host launchers accept.'],
    ],
    ...(
      [
        [".", "file name is not a file"],
        ["..", "file name is not a file"],
        ["/", "file name holds a path separator"],
        ["../../options.txt", "file name holds a path separator"],
        ["sub\\x.jar", "file name holds a path separator"],
        ["x.jar\u0000", "file name holds a control character"],
        ["x\tjar", "file name holds a control character"],
        [`${"a".repeat(252)}.jar`, "file name is longer than 255 bytes"],
      ] as const
    ).map(([fileName, problem]): [string, Partial<typeof base>, string[]] => [
      `the file name ${JSON.stringify(fileName.slice(0, 20))} is refused`,
      { mods: [mod({ fileName })] },
      [`"sodium" ${problem}.`],
    ]),
    [
      "an untrusted address and a bad file name are both named",
      { mods: [mod({ fileName: ".", downloadUrl: "https://cdn.modrinth.com:pw@127.0.0.1/x" })] },
      ['"sodium" download URL is not a host launchers accept.', '"sodium" file name is not a file.'],
    ],
    [
      "a repeat that also lacks metadata reports both",
      { mods: [mod(), mod({ sha1: "" })] },
      ['"sodium" is listed more than once.', '"sodium" is missing resolved file metadata.'],
    ],
  ])("%s", (_name, overrides, errors) => {
    expect(checkManifestRules({ ...base, ...overrides })).toEqual({ ok: errors.length === 0, errors });
  });
});

describe("listProblems", () => {
  it.each<[string, string[], string]>([
    ["one", ["A."], "A."],
    ["three, all named", ["A.", "B.", "C."], "A.; B.; C."],
    ["four: three named, one counted", ["A.", "B.", "C.", "D."], "A.; B.; C.; and 1 more"],
    ["a hundred thousand", Array.from({ length: 100_000 }, (_, i) => `P${i}.`), "P0.; P1.; P2.; and 99997 more"],
  ])("%s", (_name, problems, text) => {
    expect(listProblems(problems)).toBe(text);
  });
});

describe("validateLoadoutManifest", () => {
  it.each<[string, unknown, string]>([
    ["an array", [], "Loadout manifest is not an object."],
    ["null", null, "Loadout manifest is not an object."],
    ["a number as version", rawManifest({ mcVersion: 1.2 }), "Loadout manifest is missing version fields."],
    ["no loader version", rawManifest({ loaderVersion: undefined }), "Loadout manifest is missing version fields."],
    ["no loader", rawManifest({ loader: undefined }), "Loadout manifest has an unsupported loader: undefined."],
    ["a null loader", rawManifest({ loader: null }), "Loadout manifest has an unsupported loader: null."],
    ["an unknown loader", rawManifest({ loader: "rift" }), "Loadout manifest has an unsupported loader: rift."],
    ["no mods list", rawManifest({ mods: {} }), "Loadout manifest has no mods list."],
    ["a mod without a version id", rawManifest({ mods: [mod(), { slug: "x" }] }), "Loadout manifest has malformed mod entries."],
    ["a mod that is not an object", rawManifest({ mods: ["sodium"] }), "Loadout manifest has malformed mod entries."],
    [
      "failed rules, joined",
      rawManifest({ loader: "vanilla", loaderVersion: "", mcVersion: "" }),
      "Untrusted or invalid loadout manifest: Minecraft version is required.; A vanilla manifest cannot carry mods.",
    ],
  ])("refuses %s", (_name, value, message) => {
    expect(() => validateLoadoutManifest(value)).toThrow(new Error(message));
  });

  it("answers the validated form and ignores other keys", () => {
    const manifest = validateLoadoutManifest({ ...rawManifest({ serverAddress: " mc.example.org:25565 " }), extra: 1 });
    expect(manifest).toEqual({
      name: "Survival",
      summary: "Friendly survival",
      mcVersion: "1.20.1",
      loader: "fabric",
      loaderVersion: "0.15.7",
      mods: [mod()],
      hash: "abc123",
      serverAddress: "mc.example.org",
    });
  });

  it("hands on each download address in the form whose host was checked", () => {
    const manifest = validateLoadoutManifest(
      rawManifest({
        mods: [
          mod({ downloadUrl: "https://cdn.modrinth.com\\@127.0.0.1:9/x" }),
          mod({ slug: "lithium", downloadUrl: "HTTPS://CDN.MODRINTH.COM/data/l\t/L.jar" }),
        ],
      }),
    );
    expect(manifest.mods.map((entry) => entry.downloadUrl)).toEqual([
      "https://cdn.modrinth.com/@127.0.0.1:9/x",
      "https://cdn.modrinth.com/data/l/L.jar",
    ]);
  });

  // A hostile manifest inside its size bound: the refusal stays a few lines long.
  it.each<[string, unknown, string]>([
    [
      "ten thousand mods on an untrusted host",
      rawManifest({
        mods: Array.from({ length: 10_000 }, (_, i) => mod({ slug: `m${i}`, downloadUrl: `https://evil.example/${i}.jar` })),
      }),
      'Untrusted or invalid loadout manifest: "m0" download URL is not a host launchers accept.; ' +
        '"m1" download URL is not a host launchers accept.; "m2" download URL is not a host launchers accept.; and 9997 more',
    ],
  ])("refuses %s in a short text", (_name, value, message) => {
    expect(() => validateLoadoutManifest(value)).toThrow(new Error(message));
  });

  it("refuses a mod whose file name is the mods folder itself", () => {
    expect(() => validateLoadoutManifest(rawManifest({ mods: [mod({ slug: "dot", fileName: "." })] }))).toThrow(
      new Error('Untrusted or invalid loadout manifest: "dot" file name is not a file.'),
    );
  });

  it("fills the defaults and leaves an invalid server address out", () => {
    const manifest = validateLoadoutManifest(
      rawManifest({ name: "   ", summary: 5, hash: null, serverAddress: ":25565", mcVersion: " 1.20.1 " }),
    );
    expect(manifest.name).toBe("Client pack");
    expect(manifest.summary).toBeNull();
    expect(manifest.hash).toBe("");
    expect(manifest.mcVersion).toBe(" 1.20.1 ");
    expect("serverAddress" in manifest).toBe(false);
  });

  it("keeps a non-blank name untrimmed and a port other than the default", () => {
    const manifest = validateLoadoutManifest(rawManifest({ name: " Pack ", serverAddress: "mc.example.org:25566" }));
    expect(manifest.name).toBe(" Pack ");
    expect(manifest.serverAddress).toBe("mc.example.org:25566");
  });
});
