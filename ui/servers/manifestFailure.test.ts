import { validateLoadoutManifest } from "../loadout/loadoutManifest";
import { loadoutManifest } from "../loadout/testing/manifests";
import { failureWords } from "../shell/networkFailure";
import { modEntry } from "../shell/testing/modEntries";
import { loadInBrowser } from "../shell/testing/loadInShell";
import { fetchLoadoutManifest } from "./manifest";

// A manifest that fails the same way on every try: the failure box says what to do instead of
// offering the same request again. These are the texts the manifest code itself throws.
async function thrown(work: () => unknown): Promise<unknown> {
  try {
    await work();
  } catch (error) {
    return error;
  }
  throw new Error("did not fail");
}

const target = { vantorOrigin: "https://play.example.org", loadoutId: "gone" };
const answering = (status: number, body: unknown = {}) => async () => new Response(JSON.stringify(body), { status });

describe("a manifest that cannot be had", () => {
  beforeEach(() => loadInBrowser());
  it.each<[string, () => unknown, RegExp | null]>([
    ["the loadout is gone (404)", () => fetchLoadoutManifest(target, undefined, { fetch: answering(404) }), /^This server no longer offers this loadout\./],
    ["the loadout is gone (410)", () => fetchLoadoutManifest(target, undefined, { fetch: answering(410) }), /^This server no longer offers this loadout\./],
    [
      "a mod on a host launchers refuse",
      () => validateLoadoutManifest({ ...loadoutManifest(), mods: [{ ...modEntry("sodium"), downloadUrl: "https://mods.evil.example/sodium.jar" }] }),
      /^This loadout downloads mods from a host Vantor doesn't trust/,
    ],
    // A server error may pass, and a manifest its owner fixes: trying again is worth it.
    ["a manifest that is not an object", () => validateLoadoutManifest([]), null],
    ["a server error", () => fetchLoadoutManifest(target, undefined, { fetch: answering(503) }), null],
  ])("%s", async (_name, work, lead) => {
    const failure = await thrown(work);
    const words = failureWords(failure, { serverOrigin: target.vantorOrigin });
    if (lead === null) {
      expect(words.retry).toBe(true);
      expect(words.lead).toBe((failure as Error).message);
    } else {
      expect(words.lead).toMatch(lead);
      expect(words.retry).toBe(false);
      expect(words.detail).toBe((failure as Error).message);
    }
  });
});
