import { modKey, readModEntries, readModEntry, type ModEntry } from "./modEntry";

const full: ModEntry = {
  provider: "curseforge",
  projectId: "238222",
  slug: "jei",
  title: "Just Enough Items",
  iconUrl: "https://icons.example/jei.png",
  versionId: "4712866",
  versionNumber: "15.2.0",
  fileName: "jei.jar",
  downloadUrl: "https://files.example/jei.jar",
  sha1: "ab",
  sha512: "cd",
  fileSizeBytes: 1234,
  required: true,
  reason: "Required by Create",
};

const defaults = {
  provider: "modrinth", projectId: "", title: "s", iconUrl: null, versionNumber: "", fileName: "", downloadUrl: "",
  sha1: "", sha512: "", fileSizeBytes: 0, required: false, reason: "",
};

describe("readModEntry", () => {
  it.each([
    ["a full record", full, full],
    ["not an object", "jei", null],
    ["an array", [full], null],
    ["no slug", { versionId: "v" }, null],
    ["an empty slug", { slug: "", versionId: "v" }, null],
    ["no versionId", { slug: "s" }, null],
    ["a numeric versionId", { slug: "s", versionId: 5 }, null],
    ["defaults", { slug: "s", versionId: "v" }, { ...defaults, slug: "s", versionId: "v" }],
    [
      "ill-typed fields",
      { slug: "s", versionId: "v", provider: "github", title: "", iconUrl: 3, projectId: 9, fileSizeBytes: Infinity, required: "true" },
      { ...defaults, slug: "s", versionId: "v" },
    ],
    ["a size given as text", { slug: "s", versionId: "v", fileSizeBytes: "10" }, { ...defaults, slug: "s", versionId: "v" }],
    ["a negative size is kept (no other check)", { slug: "s", versionId: "v", fileSizeBytes: -1 }, { ...defaults, slug: "s", versionId: "v", fileSizeBytes: -1 }],
  ])("%s", (_name, value, expected) => {
    expect(readModEntry(value)).toEqual(expected);
  });
});

describe("readModEntries", () => {
  it.each([
    ["text that is not JSON", "[{", []],
    ["a list whose only element lacks versionId", [{ slug: "s" }], []],
    ["the JSON text of a list", JSON.stringify([full, { slug: "x" }, full]), [full, full]],
    ["a value that is not a list", { 0: full }, []],
    ["JSON text of an object", JSON.stringify(full), []],
  ])("%s", (_name, value, expected) => {
    expect(readModEntries(value)).toEqual(expected);
  });
});

describe("modKey", () => {
  it.each([
    ["a CurseForge entry with an empty project id", { provider: "curseforge", projectId: "", slug: "examplemod", fileName: "x.jar" }, "curseforge:examplemod"],
    ["a Modrinth entry: its project id alone", { provider: "modrinth", projectId: "AANobbMI", slug: "sodium", fileName: "" }, "AANobbMI"],
    ["no project id or slug: the file name", { provider: "modrinth", projectId: "", slug: "", fileName: "local.jar" }, "local.jar"],
    ["CurseForge with a project id", { provider: "curseforge", projectId: "238222", slug: "jei", fileName: "" }, "curseforge:238222"],
  ] as const)("%s", (_name, entry, expected) => {
    expect(modKey(entry)).toBe(expected);
  });
});
