// The install pipeline's readers keep their bounds: a version service's answer its own, the
// server's loadout manifest the manifest's.

import { VERSION_FILE_MAX_BYTES } from "../content/versionHttp";
import { MANIFEST_MAX_BYTES } from "../servers/manifest";
import { loadInBrowser } from "../shell/testing/loadInShell";
import { CHUNK, endlessFetch, lengths } from "../shell/testing/endlessAnswer";
import { createPipelineHttp } from "./pipelineHttp";

describe("the install pipeline's bounded readers", () => {
  beforeAll(() => {
    loadInBrowser();
  });

  it.each(lengths)("a version file %s fails at its bound", async (_, declared) => {
    const { fetch, asked, pulls } = endlessFetch(declared);
    const http = createPipelineHttp({ fetch });
    await expect(http.getJson("https://piston-meta.example.net/mc/game/version_manifest_v2.json")).rejects.toThrow(
      new TypeError("piston-meta.example.net sent an answer larger than 16 MiB"),
    );
    expect(asked[0]?.init?.maxBody).toBe(VERSION_FILE_MAX_BYTES);
    expect(pulls[0]!.bytes).toBeLessThanOrEqual(VERSION_FILE_MAX_BYTES + 2 * CHUNK);
  });

  it("a loadout manifest through the install pipeline keeps the manifest's bound", async () => {
    const { fetch, asked } = endlessFetch(null);
    const http = createPipelineHttp({ fetch, origin: "https://alpha.example.org", token: "t" });
    await expect(http.getJson("https://alpha.example.org/i/main/manifest.json")).rejects.toThrow(
      "alpha.example.org sent an answer larger than 4 MiB",
    );
    expect(asked[0]?.init?.maxBody).toBe(MANIFEST_MAX_BYTES);
  });
});
