import { shellFetch } from "./http";
import { failureWords, noteHostAnswered, unreachableHost, unreachableLine } from "./networkFailure";
import { loadInBrowser } from "./testing/loadInShell";

describe("unreachableHost", () => {
  it.each<[string, unknown, string | null]>([
    [
      "a host that does not resolve",
      "request device code: error sending request for url (https://login.microsoftonline.com/consumers/oauth2/v2.0/devicecode): Could not resolve host: login.microsoftonline.com",
      "login.microsoftonline.com",
    ],
    ["a refused connection", new TypeError("error sending request for url (https://127.0.0.1:27100/api/directory): Failed to connect to 127.0.0.1 port 27100 after 0 ms: Couldn't connect to server"), "127.0.0.1"],
    ["a connect time-out", "error sending request for url (https://meridia.gg/api/directory): Connection timed out after 15001 milliseconds", "meridia.gg"],
    ["a stall", new Error("error sending request for url (https://api.modrinth.com/v2/search): timed out: nothing arrived for 30 seconds"), "api.modrinth.com"],
    ["a body that stalled", "error reading response body for url (https://cdn.modrinth.com/data/a.jar): timed out: nothing arrived for 30 seconds", "cdn.modrinth.com"],
    ["no network at all", "error sending request for url (https://meridia.gg/): Network is unreachable", "meridia.gg"],
    ["a TLS failure reached the host", "error sending request for url (https://meridia.gg/): SSL certificate problem: unable to get local issuer certificate", null],
    ["an HTTP status", new Error("Meridia directory responded 503"), null],
    ["a refusal of the page's own", "url not allowed: https://evil.example/", null],
    ["not a text", { message: 3 }, null],
  ])("%s", (_case, failure, host) => {
    expect(unreachableHost(failure)).toBe(host);
  });

  it("words the line a screen adds", () => {
    expect(unreachableLine("error sending request for url (https://meridia.gg/api): Could not resolve host: meridia.gg")).toBe(
      "Vantor couldn't reach meridia.gg. Check your internet connection and try again.",
    );
    expect(unreachableLine("Sign-in was cancelled in the browser.")).toBeNull();
  });
});

describe("failureWords", () => {
  const server = "https://play.example.org";
  const refused = (url: string) => `error sending request for url (${url}): Failed to connect to 127.0.0.1 port 443 after 0 ms: Couldn't connect to server`;
  // The manifest's own texts (servers/manifestFailure.test.ts ties them to the code that throws them).
  const missingLoadout = () => new Error("Loadout manifest responded 404.");
  const untrustedHost = () => new Error('Untrusted or invalid loadout manifest: "sodium" download URL is not a host launchers accept.');
  beforeEach(() => loadInBrowser());

  it.each<{ name: string; failure: () => unknown; answered?: string[]; lead: RegExp; detail: "raw" | null; retry: boolean }>([
    { name: "no network", failure: () => refused(`${server}/i/a/manifest.json`), lead: /^Vantor couldn't reach play\.example\.org\. Check your internet connection/, detail: "raw", retry: true },
    // Only the server itself answered before: its failure now says nothing about other hosts.
    { name: "the server, having answered before", failure: () => refused(`${server}/i/a/manifest.json`), answered: [`${server}/x`], lead: /^Vantor couldn't reach/, detail: "raw", retry: true },
    { name: "the server, another host answered", failure: () => refused(`${server}/i/a/manifest.json`), answered: ["https://meridia.gg/api"], lead: /^The server at play\.example\.org seems to be down: .*ask the server's owner\.$/, detail: "raw", retry: true },
    { name: "another port of the same machine answered", failure: () => refused(`${server}:8443/i/a`), answered: [`${server}/x`], lead: /^The service at play\.example\.org:8443 is not answering: /, detail: "raw", retry: true },
    { name: "another host, once another answered", failure: () => refused("https://cdn.modrinth.com/a.jar"), answered: ["https://meridia.gg/api"], lead: /^The service at cdn\.modrinth\.com is not answering: Vantor reached other services, so your connection works\. Try again later\.$/, detail: "raw", retry: true },
    { name: "another host, having answered before itself", failure: () => refused("https://cdn.modrinth.com/a.jar"), answered: ["https://cdn.modrinth.com/b.jar"], lead: /^Vantor couldn't reach cdn\.modrinth\.com\. Check your internet connection/, detail: "raw", retry: true },
    // A download's own text holds the request's failure; the host on its port is the one named.
    { name: "a file host that stalled mid-download", failure: () => "read https://127.0.0.1:27106/v1/objects/ab/client.jar: error sending request for url (https://127.0.0.1:27106/v1/objects/ab/client.jar): timed out: nothing arrived for 30 seconds", answered: ["https://127.0.0.1:27105/mc/game/version_manifest_v2.json"], lead: /^The service at 127\.0\.0\.1:27106 is not answering: /, detail: "raw", retry: true },
    { name: "a file host's digest that never came", failure: () => "refusing unverified download https://maven.example/a.jar: no readable SHA-1 at https://maven.example/a.jar.sha1 (error sending request for url (https://maven.example/a.jar.sha1): Failed to connect to maven.example port 443 after 3 ms: Couldn't connect to server)", answered: ["https://meridia.gg/api"], lead: /^The service at maven\.example is not answering: /, detail: "raw", retry: true },
    { name: "a missing loadout", failure: missingLoadout, lead: /^This server no longer offers this loadout\. Ask the server's owner/, detail: "raw", retry: false },
    { name: "a refused mod host", failure: untrustedHost, lead: /^This loadout downloads mods from a host Vantor doesn't trust.*or go back to the library\.$/, detail: "raw", retry: false },
    { name: "anything else", failure: () => new Error("The sign-in request timed out. Please try again."), lead: /^The sign-in request timed out\. Please try again\.$/, detail: null, retry: true },
  ])("$name", async ({ failure, answered = [], lead, detail, retry }) => {
    for (const url of answered) noteHostAnswered(url);
    const value = await failure();
    const words = failureWords(value, { serverOrigin: server });
    expect(words.lead).toMatch(lead);
    expect(words.detail).toBe(detail === "raw" ? (value instanceof Error ? value.message : value) : null);
    expect(words.retry).toBe(retry);
  });

  it("leads with the screen's sentence for what it has no words of its own for, the raw text under it", () => {
    expect(failureWords("java_ensure: no runtime", { sentence: "The launch failed." })).toEqual({
      lead: "The launch failed.",
      detail: "java_ensure: no runtime",
      retry: true,
    });
    expect(failureWords("", { sentence: "The launch failed." })).toEqual({ lead: "The launch failed.", detail: null, retry: true });
  });

  it("hears of answering hosts through the page's fetch, and forgets them with the page", async () => {
    vi.stubGlobal("fetch", async () => new Response("{}", { status: 503 }));
    await shellFetch("https://meridia.gg/api/directory");
    vi.unstubAllGlobals();
    expect(failureWords(refused(`${server}/i/a`), { serverOrigin: server }).lead).toMatch(/seems to be down/);
    loadInBrowser();
    expect(failureWords(refused(`${server}/i/a`), { serverOrigin: server }).lead).toMatch(/^Vantor couldn't reach/);
  });
});
