// Every reader of an outside answer takes at most its own bound, whatever the answer says about
// its length, and stops the transfer there instead of reading on.

import { catalogueFetch } from "../content/catalogueHttpClient";
import { IDENTITY_MAX_BYTES, identityJson } from "../identity/responseJson";
import { boundedJson } from "../shell/http";
import { CHUNK, endlessAnswer, endlessFetch, lengths } from "../shell/testing/endlessAnswer";
import { loadInBrowser } from "../shell/testing/loadInShell";
import { DIRECTORY_MAX_BYTES, fetchDirectory } from "./directory";
import { MANIFEST_MAX_BYTES, PLAY_LOOKUP_MAX_BYTES, fetchLoadoutManifest, lookupPlay } from "./manifest";


describe("bounded readers of outside answers", () => {
  beforeAll(() => {
    loadInBrowser();
  });

  it.each(lengths)("a loadout manifest %s fails naming its host and bound", async (_, declared) => {
    const { fetch, asked, pulls } = endlessFetch(declared);
    await expect(
      fetchLoadoutManifest({ vantorOrigin: "https://alpha.example.org", loadoutId: "main" }, undefined, { fetch }),
    ).rejects.toThrow(new TypeError("alpha.example.org sent an answer larger than 4 MiB"));
    expect(asked[0]?.init?.maxBody).toBe(MANIFEST_MAX_BYTES);
    expect(pulls[0]!.bytes).toBeLessThanOrEqual(MANIFEST_MAX_BYTES + 2 * CHUNK);
    expect(pulls[0]!.cancelled).toBe(true);
  });

  it.each(lengths)("the directory %s fails naming its host and bound", async (_, declared) => {
    const { fetch, asked, pulls } = endlessFetch(declared);
    await expect(fetchDirectory(undefined, { fetch })).rejects.toThrow(
      /^.+ sent an answer larger than 8 MiB$/,
    );
    expect(asked[0]?.init?.maxBody).toBe(DIRECTORY_MAX_BYTES);
    expect(pulls[0]!.bytes).toBeLessThanOrEqual(DIRECTORY_MAX_BYTES + 2 * CHUNK);
  });

  it.each(lengths)("a play lookup %s finds nothing and reads no more than its bound", async (_, declared) => {
    const { fetch, asked, pulls } = endlessFetch(declared);
    await expect(lookupPlay("https://alpha.example.org", undefined, { fetch })).resolves.toBeNull();
    expect(asked[0]?.init?.maxBody).toBe(PLAY_LOOKUP_MAX_BYTES);
    expect(pulls[0]!.bytes).toBeLessThanOrEqual(PLAY_LOOKUP_MAX_BYTES + 2 * CHUNK);
  });

  it.each(lengths)("an identity answer %s fails at its bound", async (_, declared) => {
    const { response, pulled } = endlessAnswer("https://user.auth.example.net/user/authenticate", declared);
    await expect(identityJson(response)).rejects.toThrow(
      new TypeError("user.auth.example.net sent an answer larger than 1 MiB"),
    );
    expect(pulled.bytes).toBeLessThanOrEqual(IDENTITY_MAX_BYTES + 2 * CHUNK);
  });

  it("a catalogue answer past its bound fails its reading", async () => {
    const url = "https://api.modrinth.example/v2/search";
    const { response, pulled } = endlessAnswer(url, null);
    vi.stubGlobal("fetch", () => Promise.resolve(response));
    try {
      const answer = await catalogueFetch(url, { method: "GET", headers: {}, signal: new AbortController().signal });
      await expect(answer.text()).rejects.toThrow(
        new TypeError("api.modrinth.example sent an answer larger than 32 MiB"),
      );
      expect(pulled.cancelled).toBe(true);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it.each([
    ["exactly the bound", 1000, true],
    ["a byte past it", 1001, false],
  ])("an answer of %s", async (_, size, ok) => {
    const response = new Response(JSON.stringify("x".repeat(size - 2)));
    const read = boundedJson(response, 1000, "https://a.example/x");
    if (ok) await expect(read).resolves.toBe("x".repeat(size - 2));
    else await expect(read).rejects.toThrow("a.example sent an answer larger than 1000 bytes");
  });
});
