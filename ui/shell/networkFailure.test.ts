import { unreachableHost, unreachableLine } from "./networkFailure";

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
