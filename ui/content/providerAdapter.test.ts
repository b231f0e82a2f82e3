import type { CatalogueFile, CatalogueProject, CatalogueVersion, DependencyType, VersionType } from "../loadout/catalogueRecords";
import { ModProviderNotFoundError } from "../loadout/providers";
import type { ModEntry } from "../shell/modEntry";
import { modEntry } from "../shell/testing/modEntries";
import type { CatalogueClient } from "./catalogueTypes";
import { DependencyResolutionError } from "./dependencyResolution";
import { createModProvider, curseforgeFileUsable, modrinthFileUsable } from "./providerAdapter";
import { capitalize, compareBuilds, pickBuild } from "./providerBuilds";

const SHA512 = "f".repeat(128);

function file(overrides: Partial<CatalogueFile> = {}): CatalogueFile {
  return {
    hashSha1: "a".repeat(40),
    hashSha512: SHA512,
    url: "https://cdn.modrinth.com/data/x/file.jar",
    filename: "file.jar",
    primary: true,
    sizeBytes: 1000,
    ...overrides,
  };
}

interface VersionShape {
  type?: VersionType;
  published?: string;
  files?: CatalogueFile[];
  requires?: string[];
  deps?: [string | null, string | null, DependencyType][];
  loaders?: string[];
  gameVersions?: string[];
}

function version(projectId: string, versionId: string, shape: VersionShape = {}): CatalogueVersion {
  return {
    provider: "modrinth",
    versionId,
    projectId,
    name: versionId,
    versionNumber: `${versionId}-number`,
    versionType: shape.type ?? "release",
    loaders: shape.loaders ?? ["fabric"],
    gameVersions: shape.gameVersions ?? ["1.20.1"],
    changelog: null,
    files: shape.files ?? [file({ filename: `${versionId}.jar` })],
    dependencies: [
      ...(shape.requires ?? []).map((id) => ({ projectId: id, versionId: null, dependencyType: "required" as const })),
      ...(shape.deps ?? []).map(([projectId, versionId, dependencyType]) => ({ projectId, versionId, dependencyType })),
    ],
    publishedAt: shape.published ?? "2024-01-01T00:00:00Z",
    downloads: 0,
  };
}

function project(id: string, title = `Title ${id}`): CatalogueProject {
  return {
    provider: "modrinth",
    projectId: id,
    slug: `slug-${id}`,
    title,
    description: "",
    bodyMarkdown: null,
    projectType: "mod",
    loaders: [],
    gameVersions: [],
    categories: [],
    iconUrl: `https://cdn.modrinth.com/${id}.png`,
    featuredImage: null,
    gallery: [],
    author: null,
    license: null,
    serverSide: "unknown",
    clientSide: "unknown",
    downloads: 0,
    followers: 0,
    latestVersionId: null,
    updatedAt: "",
  };
}

/** An in-memory catalogue that applies the loader and game version filters as the real ones do. */
function fakeCatalogue(versions: CatalogueVersion[]) {
  const calls: string[] = [];
  const client: CatalogueClient = {
    id: "modrinth",
    async searchProjects() {
      return { hits: [], total: 0, limit: 20, offset: 0 };
    },
    async getProject(ref) {
      calls.push(`project ${ref}`);
      const id = ref.replace(/^slug-/, "");
      if (!versions.some((v) => v.projectId === id)) throw new ModProviderNotFoundError(`/project/${ref}`);
      return project(id);
    },
    async listVersions(ref, filters = {}) {
      calls.push(`versions ${ref}`);
      const id = ref.replace(/^slug-/, "");
      return versions.filter(
        (v) =>
          v.projectId === id &&
          (filters.loaders ?? []).every((loader) => v.loaders.includes(loader)) &&
          (filters.gameVersions ?? []).every((game) => v.gameVersions.includes(game)),
      );
    },
    async getVersion(versionId) {
      calls.push(`version ${versionId}`);
      const found = versions.find((v) => v.versionId === versionId);
      if (!found) throw new ModProviderNotFoundError(`/version/${versionId}`);
      return found;
    },
    async resolveProjects() {
      return new Map();
    },
    invalidate() {},
  };
  return { client, calls };
}

function modrinthProvider(client: CatalogueClient) {
  return createModProvider({ id: "modrinth", label: "Modrinth", client: () => client, fileUsable: modrinthFileUsable });
}

/** The loadout's root mod, as the assertions name it. */
function mod(overrides: Partial<ModEntry> = {}): ModEntry {
  return modEntry("root-mod", { projectId: "root", title: "Root Mod", reason: "from the loadout", ...overrides });
}

const target = { loader: "fabric", mcVersion: "1.20.1" };

describe("choosing builds", () => {
  it("orders release, beta, alpha, newest first, ties in catalogue order", () => {
    const builds = [
      version("p", "alpha-new", { type: "alpha", published: "2024-09" }),
      version("p", "release-old", { published: "2023-01" }),
      version("p", "beta", { type: "beta", published: "2024-05" }),
      version("p", "release-tie-1", { published: "2023-06" }),
      version("p", "release-tie-2", { published: "2023-06" }),
    ];
    expect([...builds].sort(compareBuilds).map((b) => b.versionId)).toEqual([
      "release-tie-1",
      "release-tie-2",
      "release-old",
      "beta",
      "alpha-new",
    ]);
  });

  it.each([
    { name: "a release without SHA-512 on Modrinth", files: [file({ hashSha512: "" })], usable: modrinthFileUsable, picked: "beta" },
    { name: "a release without SHA-1 on CurseForge", files: [file({ hashSha1: "", hashSha512: "" })], usable: curseforgeFileUsable, picked: "beta" },
    { name: "a CurseForge release with SHA-1 only", files: [file({ hashSha512: "" })], usable: curseforgeFileUsable, picked: "release" },
    { name: "a release of size 0", files: [file({ sizeBytes: 0 })], usable: modrinthFileUsable, picked: "beta" },
    { name: "a release without an address", files: [file({ url: "" })], usable: modrinthFileUsable, picked: "beta" },
    { name: "a release without files", files: [], usable: modrinthFileUsable, picked: "beta" },
    { name: "a Modrinth release whose file is named .", files: [file({ filename: "." })], usable: modrinthFileUsable, picked: "beta" },
    { name: "a Modrinth release whose file name climbs out", files: [file({ filename: "../x.jar" })], usable: modrinthFileUsable, picked: "beta" },
    { name: "a CurseForge release without a file name", files: [file({ filename: "" })], usable: curseforgeFileUsable, picked: "beta" },
    { name: "a CurseForge release whose file name holds a NUL", files: [file({ filename: "x\u0000.jar" })], usable: curseforgeFileUsable, picked: "beta" },
    {
      name: "a release whose primary fails though another file passes",
      files: [file({ primary: false }), file({ primary: true, hashSha1: "" })],
      usable: modrinthFileUsable,
      picked: "beta",
    },
    {
      name: "a release without a primary uses its first file",
      files: [file({ primary: false }), file({ primary: false, hashSha1: "" })],
      usable: modrinthFileUsable,
      picked: "release",
    },
  ])("skips or takes $name", async ({ files, usable, picked }) => {
    const { client } = fakeCatalogue([
      version("p", "alpha", { type: "alpha", published: "2025" }),
      version("p", "release", { files, published: "2023" }),
      version("p", "beta", { type: "beta", published: "2024" }),
    ]);
    const build = await pickBuild(client, "p", target, usable);
    expect(build?.version.versionId).toBe(picked);
  });

  it("has no build when nothing is usable for the target", async () => {
    const { client } = fakeCatalogue([version("p", "forge-only", { loaders: ["forge"] })]);
    expect(await pickBuild(client, "p", target, modrinthFileUsable)).toBeNull();
  });

  it("lists the usable builds best first, as entries of the mod", async () => {
    const { client, calls } = fakeCatalogue([
      version("root", "alpha", { type: "alpha", published: "2025" }),
      version("root", "old", { published: "2023" }),
      version("root", "broken", { published: "2024", files: [file({ hashSha512: "" })] }),
      version("root", "beta", { type: "beta", published: "2024" }),
      version("root", "forge", { loaders: ["forge"], published: "2026" }),
    ]);
    const builds = await modrinthProvider(client).listCompatibleVersions({ mod: mod({ iconUrl: "icon" }), ...target });
    expect(builds.map((b) => [b.entry.versionId, b.versionType])).toEqual([
      ["old", "release"],
      ["beta", "beta"],
      ["alpha", "alpha"],
    ]);
    expect(builds[0]).toEqual({
      entry: {
        provider: "modrinth",
        projectId: "root",
        slug: "root-mod",
        title: "Root Mod",
        iconUrl: "icon",
        versionId: "old",
        versionNumber: "old-number",
        fileName: "old.jar",
        downloadUrl: "https://cdn.modrinth.com/data/x/file.jar",
        sha1: "a".repeat(40),
        sha512: SHA512,
        fileSizeBytes: 1000,
        required: true,
        reason: "from the loadout",
      },
      versionType: "release",
      gameVersions: ["1.20.1"],
      publishedAt: "2023",
    });
    expect(calls).toEqual(["versions root"]);
    await modrinthProvider(client).listCompatibleVersions({ mod: mod({ projectId: "" }), ...target });
    expect(calls[1]).toBe("versions root-mod");
  });

  it("names the mod when every build it has for the target carries a file name it cannot install", async () => {
    const { client } = fakeCatalogue([
      version("root", "slash", { files: [file({ filename: "mods/x.jar" })] }),
      version("root", "dot", { files: [file({ filename: "." })] }),
    ]);
    await expect(modrinthProvider(client).listCompatibleVersions({ mod: mod(), ...target })).rejects.toThrow(
      new DependencyResolutionError("Root Mod cannot be installed: its Fabric builds for Minecraft 1.20.1 have no plain file name."),
    );
    // With one good build beside them, the good one is offered and nothing is refused.
    const { client: mixed } = fakeCatalogue([
      version("root", "dot", { files: [file({ filename: "." })], published: "2025" }),
      version("root", "good", { published: "2023" }),
    ]);
    const builds = await modrinthProvider(mixed).listCompatibleVersions({ mod: mod(), ...target });
    expect(builds.map((build) => build.entry.fileName)).toEqual(["good.jar"]);
  });

  it("capitalizes only the first letter", () => {
    expect(["neoforge", "fabric", "", undefined, "éa"].map((t) => capitalize(t))).toEqual(["Neoforge", "Fabric", "", "", "Éa"]);
  });
});

describe("dependency walk", () => {
  async function walk(versions: CatalogueVersion[], covered: string[] = []) {
    const { client, calls } = fakeCatalogue(versions);
    const root = versions.find((v) => v.versionId === "root-2") as CatalogueVersion;
    const provider = modrinthProvider(client);
    const outcome = await provider
      .resolveVersionDependencies({ mod: mod(), versionId: root.versionId, ...target, coveredProjectIds: covered })
      .then(
        (entries) => ({ entries, error: undefined }),
        (error: unknown) => ({ entries: undefined, error }),
      );
    return { ...outcome, calls };
  }

  it("walks breadth-first, each project once, and names who needs each library", async () => {
    const { entries, calls } = await walk([
      version("root", "root-2", { requires: ["a", "b"], deps: [["opt", null, "optional"], ["emb", null, "embedded"]] }),
      version("a", "a-1", { requires: ["c", "root", "b"] }),
      version("b", "b-1", { requires: ["a"] }),
      version("c", "c-1"),
    ]);
    expect(entries!.map((e) => [e.projectId, e.versionId, e.reason, e.required])).toEqual([
      ["a", "a-1", "Required by Root Mod", true],
      ["b", "b-1", "Required by Root Mod", true],
      ["c", "c-1", "Required by Title a", true],
    ]);
    expect(calls).toEqual([
      "version root-2",
      "project a",
      "versions a",
      "project b",
      "versions b",
      "project c",
      "versions c",
    ]);
  });

  it("neither fetches nor counts covered projects", async () => {
    const { entries, calls } = await walk(
      [version("root", "root-2", { requires: ["have", "need"] }), version("need", "need-1"), version("have", "have-1")],
      ["have"],
    );
    expect(entries!.map((e) => e.projectId)).toEqual(["need"]);
    expect(calls).not.toContain("project have");
  });

  it("learns the project of a dependency known only by its version with one lookup", async () => {
    const { entries, calls } = await walk([
      version("root", "root-2", { deps: [[null, "lib-7", "required"]] }),
      version("lib", "lib-7", { published: "2023" }),
      version("lib", "lib-8", { published: "2024" }),
    ]);
    expect(entries!.map((e) => e.versionId)).toEqual(["lib-8"]);
    expect(calls.filter((call) => call === "version lib-7")).toHaveLength(1);
  });

  it.each([
    { count: 20, fails: false },
    { count: 21, fails: true },
  ])("with $count new dependencies fails: $fails", async ({ count, fails }) => {
    const ids = Array.from({ length: count }, (_, i) => `lib${i}`);
    const { entries, error } = await walk([
      version("root", "root-2", { requires: [...ids, "root", "lib0"] }),
      ...ids.map((id) => version(id, `${id}-1`)),
    ]);
    if (fails) {
      expect(error).toBeInstanceOf(DependencyResolutionError);
      expect((error as Error).message).toBe("Root Mod pulls in too many required dependencies to install automatically.");
    } else {
      expect(entries).toHaveLength(20);
    }
  });

  it("refuses a library without a build for the loader", async () => {
    const { error } = await walk([
      version("root", "root-2", { requires: ["lib"] }),
      version("lib", "lib-1", { loaders: ["forge"] }),
    ]);
    expect(error).toBeInstanceOf(DependencyResolutionError);
    expect((error as Error).message).toBe(
      "Root Mod requires Title lib, which has no Fabric 1.20.1 build — installing it would break the launch.",
    );
  });

  it.each([
    { loaders: ["forge"], gameVersions: ["1.20.1"] },
    { loaders: ["fabric"], gameVersions: ["1.20"] },
  ])("refuses a chosen build that does not fit the loadout: $loaders $gameVersions", async (shape) => {
    const { error, calls } = await walk([version("root", "root-2", { ...shape, requires: ["lib"] }), version("lib", "lib-1")]);
    expect((error as Error).message).toBe("Root Mod root-2-number is not compatible with Fabric 1.20.1.");
    expect(calls).toEqual(["version root-2"]);
  });

  it("passes catalogue failures on unchanged", async () => {
    const { error } = await walk([version("root", "root-2", { requires: ["ghost"] })]);
    expect(error).toBeInstanceOf(ModProviderNotFoundError);
  });
});

describe("resolving a project for install", () => {
  it("gives the chosen build with its libraries, or null without a build", async () => {
    const { client, calls } = fakeCatalogue([
      version("root", "root-1", { published: "2023", requires: ["lib", "added"] }),
      version("root", "root-0", { published: "2022" }),
      version("lib", "lib-1"),
    ]);
    const provider = modrinthProvider(client);
    const resolution = await provider.resolveForInstall({
      project: project("root", "Root"),
      ...target,
      coveredProjectIds: new Set(["added"]),
    });
    expect(resolution!.entry).toMatchObject({ projectId: "root", versionId: "root-1", reason: "", required: true, iconUrl: "https://cdn.modrinth.com/root.png" });
    expect(resolution!.dependencies.map((e) => [e.projectId, e.reason])).toEqual([["lib", "Required by Root"]]);
    expect(calls[0]).toBe("versions slug-root");
    expect(await provider.resolveForInstall({ project: project("root"), loader: "quilt", mcVersion: "1.20.1" })).toBeNull();
  });

  it("fails every operation when the catalogue is not available", async () => {
    const provider = createModProvider({
      id: "curseforge",
      label: "CurseForge",
      client: () => {
        throw new Error("off");
      },
      fileUsable: curseforgeFileUsable,
    });
    await expect(provider.search({ query: "x" })).rejects.toThrow("off");
    await expect(provider.listCompatibleVersions({ mod: mod(), ...target })).rejects.toThrow("off");
    await expect(provider.resolveForInstall({ project: project("p"), ...target })).rejects.toThrow("off");
    await expect(provider.resolveVersionDependencies({ mod: mod(), versionId: "v", ...target })).rejects.toThrow("off");
  });
});
