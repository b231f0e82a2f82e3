import type { LibraryEntry } from "../shell/libraryStore";
import { takeoverRefusal } from "./loadoutOwner";

function held(vantorOrigin: string, loadoutId = "pack"): LibraryEntry {
  return { loadoutId, vantorOrigin, name: "Alpha", summary: null, loader: "fabric", mcVersion: "1.20.1", lastPlayedAt: 1 };
}

describe("takeoverRefusal", () => {
  it.each<[string, LibraryEntry[], string, string | null]>([
    ["a loadout not in the library", [held("https://alpha.example", "other")], "https://beta.example", null],
    ["the server that holds it", [held("https://alpha.example")], "https://alpha.example", null],
    ["the same server in other letter case", [held("https://Alpha.EXAMPLE")], "HTTPS://alpha.example", null],
    ["the same server with its default port spelled out", [held("https://alpha.example:443")], "https://alpha.example", null],
    ["the same server on http with port 80", [held("http://localhost")], "http://LOCALHOST:80", null],
    [
      "another server",
      [held("https://alpha.example")],
      "https://beta.example",
      "This loadout belongs to alpha.example. Remove it from your library to install it from beta.example.",
    ],
    [
      "another port of the same host",
      [held("http://localhost:4001")],
      "http://localhost:4002",
      "This loadout belongs to localhost:4001. Remove it from your library to install it from localhost:4002.",
    ],
    [
      "a port other than the default",
      [held("https://alpha.example")],
      "https://alpha.example:8443",
      "This loadout belongs to alpha.example. Remove it from your library to install it from alpha.example:8443.",
    ],
    [
      "the same host and port under another scheme, named by origin",
      [held("http://127.0.0.1:8080")],
      "https://127.0.0.1:8080",
      "This loadout belongs to http://127.0.0.1:8080. Remove it from your library to install it from https://127.0.0.1:8080.",
    ],
  ])("%s", (_name, library, vantorOrigin, refusal) => {
    expect(takeoverRefusal(library, "pack", vantorOrigin)).toBe(refusal);
  });
});
