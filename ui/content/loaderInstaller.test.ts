import { installerCoordinates, parseMavenSha1, resolveLoaderInstaller } from "./loaderInstaller";
import { fakeVersionHttp } from "./testing/fakeVersionHttp";

const repositories = { forgeMavenBaseUrl: "https://forge.maven.test", neoforgeMavenBaseUrl: "https://neo.maven.test/" };

describe("installer coordinates", () => {
  it.each([
    ["forge", "1.20.1", "47.2.0", "1.20.1-47.2.0", "1.20.1-forge-47.2.0", "https://forge.maven.test/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar"],
    ["forge", "1.20.1", "1.20.1-47.2.0", "1.20.1-47.2.0", "1.20.1-forge-47.2.0", "https://forge.maven.test/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar"],
    ["forge", "1.20.1", " 1.20.1-forge-47.2.0 ", "1.20.1-47.2.0", "1.20.1-forge-47.2.0", "https://forge.maven.test/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar"],
    ["forge", "1.12.2", "14.23.5.2859", "1.12.2-14.23.5.2859", "1.12.2-forge-14.23.5.2859", "https://forge.maven.test/net/minecraftforge/forge/1.12.2-14.23.5.2859/forge-1.12.2-14.23.5.2859-installer.jar"],
    ["neoforge", "1.21.1", "21.1.77", "21.1.77", "neoforge-21.1.77", "https://neo.maven.test/releases/net/neoforged/neoforge/21.1.77/neoforge-21.1.77-installer.jar"],
    ["neoforge", "1.21.1", "neoforge-21.1.77", "21.1.77", "neoforge-21.1.77", "https://neo.maven.test/releases/net/neoforged/neoforge/21.1.77/neoforge-21.1.77-installer.jar"],
    ["neoforge", "1.20.4", "20.4.237", "20.4.237", "neoforge-20.4.237", "https://neo.maven.test/releases/net/neoforged/neoforge/20.4.237/neoforge-20.4.237-installer.jar"],
    ["neoforge", "1.20.2", "20.2.3-beta", "20.2.3-beta", "neoforge-20.2.3-beta", "https://neo.maven.test/releases/net/neoforged/neoforge/20.2.3-beta/neoforge-20.2.3-beta-installer.jar"],
    // NeoForge's first line, for 1.20.1, is published under Forge's artifact and version ids.
    ["neoforge", "1.20.1", "47.1.106", "1.20.1-47.1.106", "1.20.1-forge-47.1.106", "https://neo.maven.test/releases/net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar"],
    ["neoforge", "1.20.1", "1.20.1-47.1.106", "1.20.1-47.1.106", "1.20.1-forge-47.1.106", "https://neo.maven.test/releases/net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar"],
    ["neoforge", "1.20.1", " 1.20.1-forge-47.1.5 ", "1.20.1-47.1.5", "1.20.1-forge-47.1.5", "https://neo.maven.test/releases/net/neoforged/forge/1.20.1-47.1.5/forge-1.20.1-47.1.5-installer.jar"],
  ] as const)("%s %s with %j", (loader, mc, loaderVersion, mavenVersion, versionId, url) => {
    expect(installerCoordinates(loader, mc, loaderVersion, repositories)).toMatchObject({ mavenVersion, versionId, url });
  });

  it.each(["47.2.0/../../../other", "47.2.0?x", "47.2.0#x", "%2e%2e", "..", "47 2"])(
    "refuses a loader version that would leave its path segment: %j",
    (loaderVersion) => {
      expect(() => installerCoordinates("forge", "1.20.1", loaderVersion, repositories)).toThrow(/is not a Forge version\.$/);
      expect(() => installerCoordinates("neoforge", "1.20.1", loaderVersion, repositories)).toThrow(/is not a NeoForge version\.$/);
    },
  );
});

describe("Maven .sha1 texts", () => {
  const digest = "0123456789abcdef0123456789ABCDEF01234567";
  it.each([
    ["a bare digest", digest, digest.toLowerCase()],
    ["a digest with a line break", `${digest}\n`, digest.toLowerCase()],
    ["a digest followed by a file name", `${digest}  forge-1.20.1-47.2.0-installer.jar\n`, digest.toLowerCase()],
  ])("reads %s", (_name, body, expected) => {
    expect(parseMavenSha1(body)).toBe(expected);
  });

  it.each([["39 digits", digest.slice(1)], ["41 digits", `${digest}0`], ["a letter g", `g${digest.slice(1)}`], ["an HTML page", "<html>"], ["nothing", ""]])(
    "refuses %s",
    (_name, body) => {
      expect(() => parseMavenSha1(body)).toThrow("Installer Maven sha1 was not a valid SHA-1 digest.");
    },
  );
});

it("takes the installer's size from the HEAD answer, 0 when it has none", async () => {
  const { url } = installerCoordinates("neoforge", "1.21.1", "21.1.77", repositories);
  const known = fakeVersionHttp({ text: { [`${url}.sha1`]: "a".repeat(40) }, head: { [url]: 9001 } });
  const unknown = fakeVersionHttp({ text: { [`${url}.sha1`]: "a".repeat(40) } });
  expect((await resolveLoaderInstaller(known, "neoforge", "1.21.1", "21.1.77", repositories)).artifact.sizeBytes).toBe(9001);
  expect((await resolveLoaderInstaller(unknown, "neoforge", "1.21.1", "21.1.77", repositories)).artifact.sizeBytes).toBe(0);
});
