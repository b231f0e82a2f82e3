// @vitest-environment jsdom
// A colour a directory entry gives is drawn only when it is a hex colour; any other text falls
// back to the default, so it never reaches a style as something else (a fetch, a page variable,
// further declarations).

import { cleanup, render } from "@testing-library/react";
import { DEFAULT_SERVER_COLOUR, hexColour, serverColour, tileColors } from "../kit/tileColors";
import type { LibraryEntry } from "../shell/libraryStore";
import { readDirectoryListing } from "./directory";
import { LibraryCard, libraryTileTones } from "./LibraryCard";
import { BrowseScreen } from "./BrowseScreen";
import { directoryEntry } from "./testing/directoryEntries";

vi.mock("./globe/ServerGlobe", () => ({ ServerGlobe: () => <div data-testid="globe" /> }));

const hostile = [
  ["a fetch", "url(https://tracker.example/seen.png?who=player)"],
  ["a page variable", "var(--accent)"],
  ["an old script hook", "expression(alert(1))"],
  ["further declarations", "#fff; background-image: url(https://tracker.example/x.png)"],
  ["a hex colour and more", "#ffffff;"],
  ["the end of a style element", "</style><script>alert(1)</script>"],
  ["100 KB", `#${"a".repeat(100_000)}`],
  ["a colour name", "red"],
  ["a colour function", "rgb(1, 2, 3)"],
  ["a leading blank", " #fff"],
  ["five digits", "#fffff"],
  ["no hex digits", "#ggg"],
  ["no number sign", "ffffff"],
  ["a line break after", "#fff\n"],
  ["not a text", 0xffffff],
] as const;

const colours = ["#abc", "#ABCD", "#4f9d69", "#4F9D69CC"];

const listingWith = (color: unknown) =>
  readDirectoryListing({
    vantors: [{ id: "alpha", name: "Alpha", serverLocation: { region: "eu" }, color }],
  });

const libraryEntry: LibraryEntry = {
  loadoutId: "alpha-pack",
  vantorOrigin: "https://alpha.example",
  name: "Alpha",
  summary: null,
  loader: "fabric",
  mcVersion: "1.20.1",
  lastPlayedAt: 0,
};

afterEach(cleanup);

describe("colours from outside", () => {
  it.each(colours)("%s is a colour", (colour) => {
    expect(hexColour(colour)).toBe(colour);
    expect(listingWith(colour).vantors[0]?.color).toBe(colour);
    expect(serverColour(colour)).toBe(colour);
    expect(libraryTileTones(libraryEntry, { color: colour })).toEqual([
      colour,
      `color-mix(in oklab, ${colour} 52%, var(--bg-field))`,
    ]);
  });

  it.each(hostile)("%s is no colour", (_, value) => {
    expect(hexColour(value)).toBeNull();
    expect(listingWith(value).vantors[0]?.color).toBe("");
    expect(serverColour(value)).toBe(DEFAULT_SERVER_COLOUR);
    // Even when an entry carries the text past the reader, the tile gets colours of its own.
    expect(libraryTileTones(libraryEntry, { color: value as string })).toEqual(tileColors("alpha-pack"));
  });

  it("the drawn browse dots and library tiles carry no outside text but hex colours", () => {
    const vantors = [
      ...hostile.map(([, value], i) => directoryEntry(`bad${i}`, { name: `Bad ${i}`, color: value as string })),
      directoryEntry("good", { name: "Good", color: "#4f9d69" }),
    ];
    const { container } = render(
      <>
        <BrowseScreen
          vantors={vantors}
          nodes={[]}
          source="live"
          error={undefined}
          onRetry={() => {}}
          library={[]}
          onPlay={() => {}}
          lookup={() => Promise.resolve(null)}
        />
        {vantors.map((match) => (
          <LibraryCard
            key={match.id}
            entry={{ ...libraryEntry, loadoutId: match.id }}
            match={match}
            size={undefined}
            update={undefined}
            showInstallState={false}
            now={0}
            onOpen={() => {}}
            onPlay={() => {}}
          />
        ))}
      </>,
    );
    const dots = [...container.querySelectorAll<HTMLElement>(".br-dot")];
    expect(dots).toHaveLength(vantors.length);
    const drawn = new Set(dots.map((dot) => dot.style.background));
    expect(drawn.size).toBe(2);
    for (const style of [...container.querySelectorAll("[style]")].map((element) => element.getAttribute("style") ?? "")) {
      expect(style).not.toMatch(/url\(|var\(--accent\)|expression|<\/style>|tracker|aaaaaaaa/);
    }
    const tiles = [...container.querySelectorAll<HTMLElement>(".srv")];
    expect(tiles).toHaveLength(vantors.length);
    expect(tiles.at(-1)?.style.getPropertyValue("--srv-b")).toBe("color-mix(in oklab, #4f9d69 52%, var(--bg-field))");
  });
});
