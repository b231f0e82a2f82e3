import { buildSettings } from "../shell/buildSettings";
import { fakeVersionHttp, type FakeVersionRoutes } from "./testing/fakeVersionHttp";
import { LEGACY_JVM_ARGS } from "./versionFile";
import { createVersionResolver, resolveVersion, type VersionRequest } from "./versionResolver";

const META = buildSettings.mojangMetaBaseUrl;
const MANIFEST_URL = `${META}/mc/game/version_manifest_v2.json`;
const VERSION_URL = `${META}/v1/packages/aaaa/1.20.1.json`;
const INDEX_URL = `${META}/v1/packages/bbbb/5.json`;
const DATA = "https://piston-data.mojang.test";
const linux = { os: "linux", arch: "x64" };

const sha = (c: string) => c.repeat(40);
const download = (path: string, size = 10) => ({ path, url: `${DATA}/${path}`, size, sha1: sha("1") });

function versionFile(overrides: Record<string, unknown> = {}) {
  return {
    downloads: { client: { url: `${DATA}/client.jar`, size: 1000, sha1: sha("c") } },
    libraries: [
      { name: "com.example:core:1.0", downloads: { artifact: download("com/example/core/1.0/core-1.0.jar") } },
      {
        name: "org.lwjgl:lwjgl:3.3.1:natives-linux",
        rules: [{ action: "allow", os: { name: "linux" } }],
        downloads: { artifact: download("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar") },
      },
      {
        name: "org.lwjgl:lwjgl:3.3.1:natives-macos",
        rules: [{ action: "allow", os: { name: "osx" } }],
        downloads: { artifact: download("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-macos.jar") },
      },
      {
        name: "org.lwjgl.lwjgl:lwjgl-platform:2.9.4",
        natives: { linux: "natives-linux-${arch}", windows: "natives-windows-${arch}" },
        downloads: {
          artifact: download("org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4.jar"),
          classifiers: {
            "natives-linux-64": download("lwjgl-platform-2.9.4-natives-linux-64.jar"),
            "natives-linux-32": download("lwjgl-platform-2.9.4-natives-linux-32.jar"),
            "natives-windows-64": download("lwjgl-platform-2.9.4-natives-windows-64.jar"),
          },
        },
      },
    ],
    mainClass: "net.minecraft.client.main.Main",
    javaVersion: { majorVersion: 17 },
    assetIndex: { id: "5", url: INDEX_URL, sha1: sha("5"), size: 50 },
    arguments: {
      jvm: [{ rules: [{ action: "allow", os: { name: "osx" } }], value: ["-XstartOnFirstThread"] }, "-cp", "${classpath}"],
      game: ["--username", "${auth_player_name}", { rules: [{ action: "allow", features: { is_demo_user: true } }], value: "--demo" }],
    },
    ...overrides,
  };
}

const assetIndex = {
  objects: {
    "icons/icon_16x16.png": { hash: `aa${"0".repeat(38)}`, size: 3 },
    "icons/copy.png": { hash: `aa${"0".repeat(38)}`, size: 3 },
    "sounds/a.ogg": { hash: `bb${"1".repeat(38)}`, size: 7 },
  },
};

function routes(extra: FakeVersionRoutes = {}, file: unknown = versionFile()): FakeVersionRoutes {
  return {
    json: {
      [MANIFEST_URL]: { versions: [{ id: "1.20", url: `${META}/other.json` }, { id: "1.20.1", url: VERSION_URL }] },
      [VERSION_URL]: file,
      [INDEX_URL]: assetIndex,
      ...extra.json,
    },
    text: extra.text,
    head: extra.head,
  };
}

const vanilla: VersionRequest = { minecraftVersion: "1.20.1", loader: "vanilla", loaderVersion: "" };

const VERSION_PATHS = [
  "client.jar",
  "libraries/com/example/core/1.0/core-1.0.jar",
  "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
  "libraries/org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4.jar",
  "libraries/lwjgl-platform-2.9.4-natives-linux-64.jar",
];
const ASSET_PATHS = ["assets/indexes/5.json", `assets/objects/aa/aa${"0".repeat(38)}`, `assets/objects/bb/bb${"1".repeat(38)}`];
const VERSION_CLASSPATH = [
  "libraries/com/example/core/1.0/core-1.0.jar",
  "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
  "libraries/org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4.jar",
  "client.jar",
];

describe("resolveVersion for vanilla", () => {
  it("lists the client, the allowed libraries and natives, then the assets, each hash once", async () => {
    const http = fakeVersionHttp(routes());
    const resolved = await createVersionResolver(http, linux).resolve(vanilla);

    expect(resolved.artifacts.map((a) => a.path)).toEqual([...VERSION_PATHS, ...ASSET_PATHS]);
    expect(resolved.artifacts.map((a) => a.kind)).toEqual(["client", "library", "natives", "library", "natives", "asset", "asset", "asset"]);
    // A natives-classified artifact is on the class path; a classifier download is not.
    expect(resolved.classpath).toEqual(VERSION_CLASSPATH);
    expect(resolved).toMatchObject({
      mainClass: "net.minecraft.client.main.Main",
      assetIndexId: "5",
      javaMajor: 17,
      jvmArgs: ["-cp", "${classpath}"],
      gameArgs: ["--username", "${auth_player_name}"],
    });
    expect(resolved.loaderInstaller).toBeUndefined();
    expect(http.requests).toEqual([`GET ${MANIFEST_URL}`, `GET ${VERSION_URL}`, `GET ${INDEX_URL}`]);
  });

  it("fetches asset objects from the asset store by hash, with the hash as digest", async () => {
    const resolved = await resolveVersion(fakeVersionHttp(routes()), linux, vanilla);
    const hash = `bb${"1".repeat(38)}`;
    expect(resolved.artifacts.find((a) => a.path.endsWith(hash))).toEqual({
      kind: "asset",
      path: `assets/objects/bb/${hash}`,
      url: `${buildSettings.mojangAssetsBaseUrl}/bb/${hash}`,
      sizeBytes: 7,
      sha1: hash,
    });
    expect(resolved.artifacts.find((a) => a.path === "assets/indexes/5.json")).toMatchObject({ url: INDEX_URL, sizeBytes: 50, sha1: sha("5") });
  });

  it.each([
    ["x64", "libraries/lwjgl-platform-2.9.4-natives-linux-64.jar"],
    ["arm64", "libraries/lwjgl-platform-2.9.4-natives-linux-64.jar"],
    ["x86", "libraries/lwjgl-platform-2.9.4-natives-linux-32.jar"],
  ])("looks up the natives classifier with ${arch} for arch %s", async (arch, path) => {
    const resolved = await resolveVersion(fakeVersionHttp(routes()), { os: "linux", arch }, vanilla);
    const natives = resolved.artifacts.filter((a) => a.path.includes("lwjgl-platform-2.9.4-natives"));
    expect(natives.map((a) => a.path)).toEqual([path]);
  });

  it("gives a version before 1.13 its single-text game arguments and the customary JVM arguments", async () => {
    const file = versionFile({
      arguments: undefined,
      minecraftArguments: "--username ${auth_player_name}  --version ${version_name} --accessToken ${auth_access_token}",
    });
    const resolved = await resolveVersion(fakeVersionHttp(routes({}, file)), linux, vanilla);
    expect(resolved.gameArgs).toEqual(["--username", "${auth_player_name}", "--version", "${version_name}", "--accessToken", "${auth_access_token}"]);
    expect(resolved.jvmArgs).toEqual([...LEGACY_JVM_ARGS]);
    expect(resolved.jvmArgs).toContain("${classpath}");
  });

  it("answers 0 as the Java major when the version file names none, and release when it names no type", async () => {
    const resolved = await resolveVersion(fakeVersionHttp(routes({}, versionFile({ javaVersion: undefined }))), linux, vanilla);
    expect(resolved).toMatchObject({ javaMajor: 0, versionType: "release" });
    const beta = await resolveVersion(fakeVersionHttp(routes({}, versionFile({ type: "old_beta" }))), linux, vanilla);
    expect(beta.versionType).toBe("old_beta");
  });

  it.each([
    ["an unknown version", { ...vanilla, minecraftVersion: "1.20.9" }, "Unknown Minecraft version: 1.20.9"],
    ["an unsupported loader", { ...vanilla, loader: "liteloader" }, 'Loader "liteloader" is not supported by Vantor Launcher.'],
  ])("refuses %s", async (_name, request, message) => {
    await expect(resolveVersion(fakeVersionHttp(routes()), linux, request)).rejects.toThrow(message);
  });

  it("passes on a failed request's status text", async () => {
    const http = fakeVersionHttp({ json: { [MANIFEST_URL]: { versions: [{ id: "1.20.1", url: VERSION_URL }] } } });
    await expect(resolveVersion(http, linux, vanilla)).rejects.toThrow(`GET ${VERSION_URL} responded 404`);
  });});

describe("the version's log configuration", () => {
  const configFile = { id: "client-1.12.xml", sha1: sha("b"), size: 888, url: `${DATA}/v1/objects/${sha("b")}/client-1.12.xml` };
  const logging = (client: unknown) => ({ logging: { client } });
  const client = (file: Record<string, unknown> = {}) => ({
    argument: "-Dlog4j.configurationFile=${path}",
    file: { ...configFile, ...file },
    type: "log4j2-xml",
  });

  it("is planned under the instance's log_configs folder with its digest and size, and its argument kept for launch", async () => {
    const resolved = await resolveVersion(fakeVersionHttp(routes({}, versionFile(logging(client())))), linux, vanilla);
    const artifact = { kind: "asset", path: "assets/log_configs/client-1.12.xml", url: configFile.url, sizeBytes: 888, sha1: sha("b") };
    expect(resolved.artifacts.map((a) => a.path)).toEqual([...VERSION_PATHS, artifact.path, ...ASSET_PATHS]);
    expect(resolved.artifacts).toContainEqual(artifact);
    expect(resolved.logging).toEqual({ argument: "-Dlog4j.configurationFile=${path}", path: artifact.path });
    // Data for the game, not a class path entry.
    expect(resolved.classpath).toEqual(VERSION_CLASSPATH);
  });

  it.each([
    ["no logging", {}],
    ["an empty logging object, as loader profiles carry", { logging: {} }],
    ["a null client", logging(null)],
  ])("is nothing for a version file with %s", async (_name, overrides) => {
    const resolved = await resolveVersion(fakeVersionHttp(routes({}, versionFile(overrides))), linux, vanilla);
    expect(resolved.logging).toBeUndefined();
    expect(resolved.artifacts.map((a) => a.path)).toEqual([...VERSION_PATHS, ...ASSET_PATHS]);
  });

  it.each([
    ["../../../.bashrc"],
    ["../client-1.12.xml"],
    ["configs/client-1.12.xml"],
    ["/etc/passwd"],
    [".."],
    [".hidden.xml"],
    [""],
    [42],
  ])("refuses a configuration id that is not a plain file name: %j", async (id) => {
    const http = fakeVersionHttp(routes({}, versionFile(logging(client({ id })))));
    await expect(resolveVersion(http, linux, vanilla)).rejects.toThrow(
      `The version file of Minecraft 1.20.1 names the log configuration "${String(id)}", which is not a plain file name.`,
    );
  });

  it.each([
    ["no argument", { ...client(), argument: undefined }],
    ["no file", { argument: "-Dlog4j.configurationFile=${path}" }],
    ["no address", client({ url: undefined })],
    ["no digest", client({ sha1: undefined })],
    ["a digest that is none", client({ sha1: "b".repeat(39) })],
  ])("refuses a configuration with %s rather than start the game without it", async (_name, value) => {
    const http = fakeVersionHttp(routes({}, versionFile(logging(value))));
    await expect(resolveVersion(http, linux, vanilla)).rejects.toThrow("The version file of Minecraft 1.20.1 names a log configuration that cannot be used.");
  });
});

describe("resolveVersion with a loader", () => {
  const fabricProfileUrl = `${buildSettings.fabricMetaBaseUrl}/v2/versions/loader/1.20.1/0.15.11/profile/json`;
  const quiltProfileUrl = `${buildSettings.quiltMetaBaseUrl}/v3/versions/loader/1.20.1/0.26.0%2Bbeta/profile/json`;
  const loaderProfile = (mainClass: unknown) => ({
    mainClass,
    arguments: { jvm: ["-DFabricMcEmu= net.minecraft.client.main.Main "], game: [] },
    libraries: [
      { name: "net.fabricmc:intermediary:1.20.1", url: "https://maven.example.test" },
      { name: "net.fabricmc:fabric-loader:0.15.11", size: 1234, sha1: sha("f") },
    ],
  });

  it.each([
    ["fabric", "0.15.11", fabricProfileUrl, "net.fabricmc.loader.impl.launch.knot.KnotClient", "net.fabricmc.loader.impl.launch.knot.KnotClient"],
    ["quilt", "0.26.0+beta", quiltProfileUrl, { client: "org.quiltmc.loader.impl.launch.knot.KnotClient" }, "org.quiltmc.loader.impl.launch.knot.KnotClient"],
  ])("%s: version artifacts, loader artifacts, then assets; loader paths first on the class path", async (loader, loaderVersion, url, mainClass, expectedMain) => {
    const http = fakeVersionHttp(routes({ json: { [url]: loaderProfile(mainClass) } }));
    const resolved = await resolveVersion(http, linux, { minecraftVersion: "1.20.1", loader, loaderVersion });

    const loaderPaths = [
      "libraries/net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar",
      "libraries/net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar",
    ];
    expect(resolved.artifacts.map((a) => a.path)).toEqual([...VERSION_PATHS, ...loaderPaths, ...ASSET_PATHS]);
    expect(resolved.artifacts.slice(5, 7)).toEqual([
      { kind: "loader", path: loaderPaths[0], url: "https://maven.example.test/net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar", sizeBytes: 0 },
      {
        kind: "loader",
        path: loaderPaths[1],
        url: `${buildSettings.fabricMavenBaseUrl}net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar`,
        sizeBytes: 1234,
        sha1: sha("f"),
      },
    ]);
    expect(resolved.classpath).toEqual([...loaderPaths, ...VERSION_CLASSPATH]);
    expect(resolved.mainClass).toBe(expectedMain);
    expect(resolved.jvmArgs).toEqual(["-cp", "${classpath}", "-DFabricMcEmu= net.minecraft.client.main.Main "]);
    expect(http.requests.at(-1)).toBe(`GET ${url}`);
  });

  it("keeps the version's main class when the loader profile names none", async () => {
    const http = fakeVersionHttp(routes({ json: { [fabricProfileUrl]: loaderProfile(undefined) } }));
    const resolved = await resolveVersion(http, linux, { minecraftVersion: "1.20.1", loader: "fabric", loaderVersion: "0.15.11" });
    expect(resolved.mainClass).toBe("net.minecraft.client.main.Main");
  });

  const forgeUrl = `${buildSettings.forgeMavenBaseUrl}/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar`;
  // NeoForge for 1.20.1 is its first line, published under Forge's artifact name.
  const neoforgeUrl = `${buildSettings.neoforgeMavenBaseUrl}/releases/net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar`;

  it.each([
    ["forge", "47.2.0", forgeUrl, "1.20.1-forge-47.2.0", "installers/forge/forge-1.20.1-47.2.0-installer.jar", 4242],
    ["neoforge", "47.1.106", neoforgeUrl, "1.20.1-forge-47.1.106", "installers/neoforge/forge-1.20.1-47.1.106-installer.jar", null],
  ])("%s: version artifacts, assets, then the installer; the version's lists", async (loader, loaderVersion, url, versionId, path, length) => {
    const http = fakeVersionHttp(routes({ text: { [`${url}.sha1`]: sha("E") }, head: { [url]: length } }));
    const resolved = await resolveVersion(http, linux, { minecraftVersion: "1.20.1", loader, loaderVersion });

    expect(resolved.artifacts.map((a) => a.path)).toEqual([...VERSION_PATHS, ...ASSET_PATHS, path]);
    expect(resolved.classpath).toEqual(VERSION_CLASSPATH);
    expect(resolved.mainClass).toBe("net.minecraft.client.main.Main");
    expect(resolved.loaderInstaller).toEqual({
      loader,
      minecraftVersion: "1.20.1",
      loaderVersion,
      versionId,
      artifact: { kind: "installer", path, url, sizeBytes: length ?? 0, sha1: sha("e") },
      profilePath: `versions/${versionId}/${versionId}.json`,
    });
    expect(resolved.artifacts.at(-1)).toBe(resolved.loaderInstaller?.artifact);
    expect(http.requests.slice(3)).toEqual([`GET ${url}.sha1`, `HEAD ${url}`]);
  });
});
