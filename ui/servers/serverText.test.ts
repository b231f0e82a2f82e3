import { displayHost, monogram, playersText, relativeTime } from "./serverText";

describe("monogram", () => {
  it.each([
    ["Alpha Server", "A"],
    ["  42 Blocks", "4"],
    ["éclair craft", "C"],
    ["🎮 zone", "Z"],
    ["— ✦ —", "V"],
    ["", "V"],
  ])("%j -> %s", (name, letter) => {
    expect(monogram(name)).toBe(letter);
  });
});

describe("displayHost", () => {
  it.each([
    ["https://play.example.com/path?q=1", "play.example.com"],
    ["https://play.example.com:8443/", "play.example.com:8443"],
    ["http://localhost:25580", "localhost:25580"],
    ["https://example.com:443", "example.com"],
    ["not a url", "not a url"],
    ["", ""],
  ])("%j -> %j", (url, host) => {
    expect(displayHost(url)).toBe(host);
  });
});

describe("relativeTime", () => {
  const now = Date.UTC(2025, 5, 1, 12);
  const ago = (seconds: number) => now - seconds * 1000;
  it.each([
    [0, "never", "Never"],
    [undefined, "never", "Never"],
    [now + 60_000, "just now", "Just now"],
    [ago(59.4), "just now", "Just now"],
    [ago(59.5), "1 min ago", "1 min ago"],
    [ago(60), "1 min ago", "1 min ago"],
    [ago(59 * 60), "59 min ago", "59 min ago"],
    [ago(3_570), "1 hour ago", "1 hour ago"],
    [ago(5 * 3600), "5 hours ago", "5 hours ago"],
    [ago(23.4 * 3600), "23 hours ago", "23 hours ago"],
    [ago(36 * 3600), "2 days ago", "2 days ago"],
    [ago(24 * 3600), "1 day ago", "1 day ago"],
    [ago(6.6 * 86_400), "1 week ago", "1 week ago"],
    [ago(20 * 86_400), "3 weeks ago", "3 weeks ago"],
  ])("%s", (at, inline, capitalized) => {
    expect(relativeTime(at, now)).toBe(inline);
    expect(relativeTime(at, now, { capitalized: true })).toBe(capitalized);
  });
});

describe("playersText", () => {
  it.each<[string, { online: number; cap: number; isOnline?: boolean }, "tight" | "spaced" | "online", string]>([
    ["a server that is up", { online: 12, cap: 40, isOnline: true }, "tight", "12/40"],
    ["spaced", { online: 12, cap: 40 }, "spaced", "12 / 40"],
    ["one that does not say", { online: 0, cap: 16 }, "online", "0 / 16 online"],
    ["a server that is down keeps no count", { online: 50, cap: 60, isOnline: false }, "tight", "Offline"],
    ["down, in the long form too", { online: 50, cap: 60, isOnline: false }, "online", "Offline"],
  ])("%s", (_case, entry, form, text) => {
    expect(playersText(entry, form)).toBe(text);
  });
});
