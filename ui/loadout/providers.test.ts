import type { CatalogueFile, CatalogueProject, CatalogueVersion } from "./catalogueRecords";
import {
  categoriesOf,
  fileNameProblem,
  isTrustedDownloadUrl,
  modEntryFromBuild,
  trustedDownloadHosts,
  trustedDownloadHref,
} from "./providers";

describe("isTrustedDownloadUrl", () => {
  it("lists the catalogue file hosts first, then the code forges", () => {
    expect(trustedDownloadHosts).toEqual(["cdn.modrinth.com", "forgecdn.net", "github.com", "raw.githubusercontent.com", "gitlab.com"]);
  });

  it.each<[string, boolean]>([
    ["https://cdn.modrinth.com/data/x/versions/y/mod.jar", true],
    ["https://CDN.Modrinth.com/mod.jar", true],
    ["https://edge.forgecdn.net/files/1/2/mod.jar", true],
    ["https://mediafilez.forgecdn.net/files/1/2/mod.jar", true],
    ["https://github.com/owner/repo/releases/download/v1/mod.jar", true],
    ["https://raw.githubusercontent.com/owner/repo/main/mod.jar", true],
    ["https://gitlab.com/owner/repo/-/raw/main/mod.jar", true],
    ["http://cdn.modrinth.com/mod.jar", true],
    ["https://evilforgecdn.net/mod.jar", false],
    ["https://cdn.modrinth.com.evil.example/mod.jar", false],
    ["https://github.com@evil.example/mod.jar", false],
    ["https://modrinth.com/mod.jar", false],
    ["/relative/mod.jar", false],
    ["", false],
  ])("%s → %s", (url, trusted) => {
    expect(isTrustedDownloadUrl(url)).toBe(trusted);
  });
});

describe("trustedDownloadHref", () => {
  // Each row: the text a manifest carries, the host a URL parser reads in it (the host that is
  // checked) and the exact address handed on to the download, or null when it is refused.
  it.each<[string, string, string, string | null]>([
    ["a backslash before the at sign", "https://cdn.modrinth.com\\@127.0.0.1:9/x", "cdn.modrinth.com", "https://cdn.modrinth.com/@127.0.0.1:9/x"],
    ["user and password before a trusted host", "https://user:pw@cdn.modrinth.com/x", "cdn.modrinth.com", "https://user:pw@cdn.modrinth.com/x"],
    ["a trusted name as the user before another host", "https://cdn.modrinth.com:pw@127.0.0.1/x", "127.0.0.1", null],
    ["a percent-encoded host", "https://cdn%2Emodrinth%2Ecom/x", "cdn.modrinth.com", "https://cdn.modrinth.com/x"],
    ["an upper-case host", "https://CDN.MODRINTH.COM/data/X.jar", "cdn.modrinth.com", "https://cdn.modrinth.com/data/X.jar"],
    ["a trailing dot", "https://cdn.modrinth.com./x", "cdn.modrinth.com.", null],
    ["a tab inside the host", "https://cdn.mod\trinth.com/x", "cdn.modrinth.com", "https://cdn.modrinth.com/x"],
    ["a line break before another domain", "https://cdn.modrinth.com\n.evil.example/x", "cdn.modrinth.com.evil.example", null],
    ["a line break inside the path", "https://cdn.modrinth.com/a\r\nb.jar", "cdn.modrinth.com", "https://cdn.modrinth.com/ab.jar"],
    ["an IPv6 literal", "https://[::ffff:127.0.0.1]/x", "[::ffff:7f00:1]", null],
    ["a decimal IP literal", "https://2130706433/x", "127.0.0.1", null],
    ["one slash after the scheme", "https:/cdn.modrinth.com/x", "cdn.modrinth.com", "https://cdn.modrinth.com/x"],
    ["one slash before an untrusted host", "https:/x", "x", null],
    ["backslashes for slashes", "https:\\\\cdn.modrinth.com\\x", "cdn.modrinth.com", "https://cdn.modrinth.com/x"],
    ["backslashes before an untrusted host", "https:\\\\x", "x", null],
    ["a fragment holding an at sign", "https://cdn.modrinth.com#@127.0.0.1/x", "cdn.modrinth.com", "https://cdn.modrinth.com/#@127.0.0.1/x"],
    ["a space in the path and blanks around", " https://cdn.modrinth.com/a b.jar ", "cdn.modrinth.com", "https://cdn.modrinth.com/a%20b.jar"],
    ["a port on a trusted host", "https://edge.forgecdn.net:8443/x", "edge.forgecdn.net", "https://edge.forgecdn.net:8443/x"],
  ])("%s", (_name, text, host, href) => {
    expect(new URL(text).hostname).toBe(host);
    expect(trustedDownloadHref(text)).toBe(href);
    expect(isTrustedDownloadUrl(text)).toBe(href !== null);
    // What is handed on reads the same host again, so a second parse cannot move it.
    if (href !== null) {
      expect(new URL(href).hostname).toBe(host);
      expect(trustedDownloadHref(href)).toBe(href);
    }
  });

  it("refuses a text that does not parse", () => {
    expect(trustedDownloadHref("https://cdn.modrinth.com%00.evil/x")).toBeNull();
    expect(trustedDownloadHref("cdn.modrinth.com/x.jar")).toBeNull();
  });
});

describe("fileNameProblem", () => {
  it.each<[string, string, string | null]>([
    ["an ordinary jar", "sodium-fabric-0.5.8+mc1.20.1.jar", null],
    ["spaces, brackets and letters beyond ASCII", "[1.20.1] Größe Mod (v2).jar", null],
    ["dots that are more than the folder or its parent", "...jar", null],
    ["exactly 255 bytes", `${"é".repeat(125)}x.jar`, null],
    ["an empty name", "", "has no file name"],
    ["the folder itself", ".", "file name is not a file"],
    ["the parent folder", "..", "file name is not a file"],
    ["a slash alone", "/", "file name holds a path separator"],
    ["a path into another folder", "../config/x.jar", "file name holds a path separator"],
    ["a backslash", "mods\\x.jar", "file name holds a path separator"],
    ["a NUL", "x.jar\u0000.txt", "file name holds a control character"],
    ["a line break", "x\n.jar", "file name holds a control character"],
    ["an escape character", "\u001b[31mx.jar", "file name holds a control character"],
    ["a C1 control", "x\u0085.jar", "file name holds a control character"],
    ["DEL", "x\u007f.jar", "file name holds a control character"],
    ["256 bytes in 128 letters", "é".repeat(128), "file name is longer than 255 bytes"],
  ])("%s", (_name, name, problem) => {
    expect(fileNameProblem(name)).toBe(problem);
  });
});

describe("modEntryFromBuild", () => {
  const project = {
    provider: "curseforge",
    projectId: "238222",
    slug: "jei",
    title: "Just Enough Items",
    iconUrl: "https://media.forgecdn.net/avatars/jei.png",
  } as CatalogueProject;
  const version = { versionId: "4712", versionNumber: "15.2.0.27" } as CatalogueVersion;
  const file: CatalogueFile = {
    hashSha1: "aa",
    hashSha512: "",
    url: "https://edge.forgecdn.net/files/4712/jei.jar",
    filename: "jei.jar",
    primary: true,
    sizeBytes: 1234,
  };

  it("takes the build only with both a version and a file", () => {
    expect(modEntryFromBuild(project, version, file, true, "dependency of x")).toEqual({
      provider: "curseforge",
      projectId: "238222",
      slug: "jei",
      title: "Just Enough Items",
      iconUrl: "https://media.forgecdn.net/avatars/jei.png",
      versionId: "4712",
      versionNumber: "15.2.0.27",
      fileName: "jei.jar",
      downloadUrl: "https://edge.forgecdn.net/files/4712/jei.jar",
      sha1: "aa",
      sha512: "",
      fileSizeBytes: 1234,
      required: true,
      reason: "dependency of x",
    });
    expect(modEntryFromBuild(project, version, null, false)).toMatchObject({
      versionId: "",
      versionNumber: "",
      fileName: "",
      downloadUrl: "",
      fileSizeBytes: 0,
      required: false,
      reason: "",
    });
  });

  it("keeps each provider's own categories", () => {
    expect(categoriesOf("modrinth")).toHaveLength(13);
    expect(categoriesOf("curseforge").map((c) => c.slug)).toContain("armor-weapons-tools");
  });
});
