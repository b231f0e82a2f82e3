// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterPaint } from "../shell/afterPaint";
import type { LibraryEntry } from "../shell/libraryStore";
import { scriptedFrames } from "../shell/testing/frames";
import { loadInBrowser, loadInShell } from "../shell/testing/loadInShell";
import type { RecordingShell } from "../shell/testing/recordingShell";
import type { ServerGlobeProps } from "./globe/ServerGlobe";
import { directoryEntry } from "./testing/directoryEntries";
import { LibraryScreen } from "./LibraryScreen";
import { libraryCountLabel, matchesLibrarySearch } from "./librarySearch";
import type { PlayActivity } from "./PlayFace";
import type { InstallInSight } from "./InstallState";

const globe = vi.hoisted(() => ({ props: null as ServerGlobeProps | null }));
vi.mock("./globe/ServerGlobe", () => ({
  ServerGlobe: (props: ServerGlobeProps) => {
    globe.props = props;
    return <div data-testid="globe" />;
  },
}));

function libraryEntry(loadoutId: string, overrides: Partial<LibraryEntry> = {}): LibraryEntry {
  return {
    loadoutId,
    vantorOrigin: `https://${loadoutId}.example`,
    name: loadoutId,
    summary: null,
    loader: "fabric",
    mcVersion: "1.20.1",
    lastPlayedAt: 0,
    ...overrides,
  };
}

describe("library search", () => {
  const entry = libraryEntry("pack", { name: "Skyblock Co-op", loader: "neoforge", mcVersion: "1.21.1", vantorOrigin: "https://play.sky.example:8443" });
  it.each([
    ["", true],
    ["   ", true],
    [" skyBLOCK ", true],
    ["neoforge 1.21", true],
    ["sky.example:8443", true],
    ["https://", false],
    ["vanilla", false],
  ])("%j matches: %s", (query, matches) => {
    expect(matchesLibrarySearch(entry, query)).toBe(matches);
  });

  it.each([
    [3, 3, "", "3 servers"],
    [1, 1, "  ", "1 server"],
    [0, 0, "", "0 servers"],
    [2, 5, "sky", "2 of 5"],
  ])("%d shown of %d with %j: %s", (shown, total, query, label) => {
    expect(libraryCountLabel(shown, total, query)).toBe(label);
  });
});

const now = Date.now();
const alphaServer = directoryEntry("alpha", {
  name: "Alpha Server",
  publicUrl: "https://alpha.example/",
  online: 12,
  cap: 40,
  color: "#4f9d69",
  serverLocation: { region: "eu" },
});
const offlineServer = directoryEntry("cedar", { publicUrl: "https://cedar.example", online: 0, cap: 80, isOnline: false, serverLocation: { region: "mars" } });
const library = [
  libraryEntry("alpha", { name: "Alpha", summary: "Shared Fabric survival", lastPlayedAt: now - 3 * 3600_000 }),
  libraryEntry("cedar", { name: "Cedar", loader: "", mcVersion: "", lastPlayedAt: now - 2 * 86_400_000 }),
  libraryEntry("birch", { name: "Birch", loader: "quilt", lastPlayedAt: 0 }),
];

async function renderLibrary(
  entries: LibraryEntry[],
  vantors = [alphaServer, offlineServer],
  activity?: (loadoutId: string) => PlayActivity,
  { paint = true, installs }: { paint?: boolean; installs?: InstallInSight[] } = {},
) {
  const calls: string[] = [];
  const view = render(
    <LibraryScreen
      vantors={vantors}
      nodes={[]}
      library={entries}
      activity={activity}
      installs={installs}
      onPlay={(entry) => calls.push(`play ${entry.loadoutId}`)}
      onOpen={(entry) => calls.push(`open ${entry.loadoutId}`)}
      onBrowse={() => calls.push("browse")}
    />,
  );
  await act(async () => {});
  // The frame that shows the screen, after which the globe and the size reads start.
  if (paint) await act(() => afterPaint());
  return { ...view, calls };
}

const footItems = (card: Element) => [...card.querySelectorAll(".lc-foot > *")].map((item) => item.textContent);
const cards = () => [...document.querySelectorAll<HTMLElement>(".lc")];
const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;

describe("LibraryScreen in a plain browser", () => {
  beforeEach(() => loadInBrowser());
  afterEach(cleanup);

  it("an empty library offers the directory twice and shows no cards", async () => {
    const { calls } = await renderLibrary([], []);
    expect(text(".globe-hero .fl-eyebrow")).toBe("Your library");
    expect(text(".gh-title")).toBe("No servers yet");
    expect(text(".gh-tagline")).toBe("Browse the Vantor directory or open a server's Play link to install your first world.");
    expect(text(".grid-count")).toBe("0 servers");
    expect(text(".lib-empty p")).toBe("No servers yet. Browse the directory or open a server's Play link to set one up.");
    for (const button of screen.getAllByRole("button", { name: "Browse servers" })) fireEvent.click(button);
    expect(calls).toEqual(["browse", "browse"]);
    expect(globe.props).toMatchObject({ height: 340, spin: true, highlightId: null });
  });

  it("the hero continues the most recent entry with its directory match", async () => {
    const { calls } = await renderLibrary(library);
    expect(text(".globe-hero .fl-eyebrow")).toBe("Continue playing");
    expect(text(".gh-title")).toBe("Alpha");
    expect(text(".gh-host")).toBe("alpha.example");
    expect(document.querySelector(".gh-host")?.getAttribute("title")).toBe("https://alpha.example");
    expect(text(".gh-tagline")).toBe("Shared Fabric survival");
    expect([...document.querySelectorAll(".gh-meta > *")].map((item) => item.textContent)).toEqual(["12 / 40 online", "Fabric 1.20.1", "Europe"]);
    expect(globe.props?.highlightId).toBe("alpha");
    fireEvent.click(screen.getAllByRole("button", { name: "Play" })[0]!);
    expect(calls).toEqual(["play alpha"]);
  });

  it("cards: tags, directory line, last play, and no install state outside the shell", async () => {
    await renderLibrary(library);
    expect(cards().map((card) => card.dataset.loadout)).toEqual(["alpha", "cedar", "birch"]);
    const [alpha, cedar, birch] = cards() as [HTMLElement, HTMLElement, HTMLElement];
    const tags = (card: HTMLElement) => [...card.querySelectorAll(".lc-tags .chip")].map((chip) => chip.textContent);
    expect(tags(alpha)).toEqual(["Fabric", "1.20.1", "Europe"]);
    // A region outside the table gives an empty chip; no loader and no version give no chip.
    expect(tags(cedar)).toEqual([""]);
    expect(tags(birch)).toEqual(["Quilt", "1.20.1"]);
    expect(footItems(alpha)).toEqual(["12/40", "Played 3 hours ago"]);
    expect(alpha.querySelector(".lc-foot .dot")?.className).toBe("dot on");
    expect(cedar.querySelector(".lc-foot .dot")?.className).toBe("dot");
    expect(footItems(birch)).toEqual(["Played never"]);
    expect(document.querySelector(".cache-state, .lib-disk")).toBeNull();
    // Listed servers lend their colour to the tile; unlisted ones get colours of their own.
    expect((alpha.querySelector(".srv") as HTMLElement).style.getPropertyValue("--srv-b")).toBe(
      "color-mix(in oklab, #4f9d69 52%, var(--bg-field))",
    );
    expect((birch.querySelector(".srv") as HTMLElement).style.getPropertyValue("--srv-a")).toMatch(/^hsl\(/);
  });

  it("a card opens by click, Enter or Space; its play button plays without opening", async () => {
    const { calls } = await renderLibrary(library);
    const [alpha, cedar] = cards() as [HTMLElement, HTMLElement, HTMLElement];
    fireEvent.click(alpha);
    fireEvent.keyDown(cedar, { key: "Enter" });
    fireEvent.keyDown(cedar, { key: " " });
    fireEvent.keyDown(cedar, { key: "a" });
    const play = screen.getByRole("button", { name: "Play Cedar" });
    fireEvent.keyDown(play, { key: "Enter" });
    fireEvent.click(play);
    expect(calls).toEqual(["open alpha", "open cedar", "open cedar", "play cedar"]);
  });

  it("the search filters only the grid", async () => {
    await renderLibrary(library);
    const search = screen.getByRole("textbox", { name: "Search your servers" });
    fireEvent.change(search, { target: { value: " quilt " } });
    expect(cards().map((card) => card.dataset.loadout)).toEqual(["birch"]);
    expect(text(".grid-count")).toBe("1 of 3");
    expect(text(".gh-title")).toBe("Alpha");
    fireEvent.change(search, { target: { value: " nothing " } });
    expect(text(".lib-empty p")).toBe("No servers match “nothing”.");
  });

  it("an offline directory leaves the cards without live data and the hero without numbers", async () => {
    await renderLibrary(library, []);
    expect(text(".gh-meta")).toBe("Fabric 1.20.1");
    expect(footItems(cards()[0]!)).toEqual(["Played 3 hours ago"]);
    expect([...cards()[0]!.querySelectorAll(".lc-tags .chip")].map((chip) => chip.textContent)).toEqual(["Fabric", "1.20.1"]);
  });
});

describe("LibraryScreen inside the shell", () => {
  let shell: RecordingShell;
  beforeEach(() => {
    shell = loadInShell({
      instance_list: ({ loadoutId }) => {
        if (loadoutId === "alpha") return [{ path: "client.jar", sizeBytes: 300 * 1_048_576 }];
        if (loadoutId === "cedar") throw "read instance: no such directory";
        return [];
      },
    });
  });
  afterEach(() => {
    cleanup();
    loadInBrowser();
  });

  it("reads each size once, one after the other, and shows the install state and the total", async () => {
    await renderLibrary(library);
    expect(shell.argsOf("instance_list")).toEqual([{ loadoutId: "alpha" }, { loadoutId: "cedar" }, { loadoutId: "birch" }]);
    expect(cards().map((card) => card.querySelector(".cache-state")?.textContent)).toEqual([
      "Installed · 300 MB",
      "Not installed",
      "Not installed",
    ]);
    expect(cards()[0]!.querySelector(".cache-state")?.getAttribute("title")).toBe("This loadout is installed on this device");
    expect(text(".lib-disk")).toBe("300 MB on disk");
  });
});

describe("LibraryScreen's work off the screen waits for its paint", () => {
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    loadInBrowser();
  });

  it("draws the hero and cards first, then the globe and the size reads one after the other, in order, with no frame between", async () => {
    const shell = loadInShell({ instance_list: () => [{ path: "client.jar", sizeBytes: 1_048_576 }] });
    const frames = scriptedFrames();
    globe.props = null;
    await renderLibrary(library, [alphaServer], undefined, { paint: false });
    // The first frame: what the player sees, and nothing started behind it.
    expect(text(".gh-title")).toBe("Alpha");
    expect(cards()).toHaveLength(3);
    expect(document.querySelector(".gh-globe")).not.toBeNull();
    expect(globe.props).toBeNull();
    expect(shell.argsOf("instance_list")).toEqual([]);

    await act(() => frames.paint());
    expect((globe.props as ServerGlobeProps | null)?.highlightId).toBe("alpha");
    // After that one frame, each answer sends the next read at once, with no frame painted between.
    expect(shell.argsOf("instance_list")).toEqual([{ loadoutId: "alpha" }, { loadoutId: "cedar" }, { loadoutId: "birch" }]);
    expect(frames.waiting()).toBe(0);
    expect(text(".lib-disk")).toBe("3.0 MB on disk");
  });
});

describe("LibraryScreen with a game running and an install under way", () => {
  beforeEach(() => loadInBrowser());
  afterEach(cleanup);

  it.each([
    ["playing", "Playing"],
    ["installing", "Installing…"],
  ] as const)("%s: the hero and the card say %s in place of Play, and their press still plays", async (activity, label) => {
    const { calls } = await renderLibrary(library, [alphaServer], (loadoutId) => (loadoutId === "alpha" ? activity : null));
    const hero = document.querySelector<HTMLButtonElement>(".gh-actions .btn-primary")!;
    expect(hero.textContent).toBe(label);
    const alpha = cards().find((card) => card.dataset.loadout === "alpha")!;
    expect(alpha.querySelector(".chip.activity")?.textContent).toBe(label);
    // The other cards stay as they were.
    expect(document.querySelectorAll(".chip.activity")).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Play Cedar" })).toBeTruthy();

    fireEvent.click(hero);
    fireEvent.click(screen.getByRole("button", { name: `${label} Alpha` }));
    expect(calls).toEqual(["play alpha", "play alpha"]);
  });
});

describe("LibraryScreen with a first install under way", () => {
  beforeEach(() => loadInBrowser());
  afterEach(cleanup);
  const installing = (loadoutId: string) => (loadoutId === "fresh" || loadoutId === "alpha" ? "installing" : null);
  const fresh: InstallInSight = { loadoutId: "fresh", vantorOrigin: "https://fresh.example", name: "Fresh pack", progress: "Downloading files · 42%" };

  it.each([
    { name: "an empty library", entries: [] as LibraryEntry[], count: "1 server" },
    { name: "a library of three", entries: library, count: "4 servers" },
  ])("with $name the install leads the library with its progress, and a click on it returns to it", async ({ entries, count }) => {
    const { calls } = await renderLibrary(entries, [alphaServer], installing, { installs: [fresh] });
    expect(text(".gh-title")).toBe("Fresh pack");
    expect(text(".globe-hero .fl-eyebrow")).toBe("Installing");
    expect(text(".gh-actions .btn-primary")).toBe("Installing…");
    expect(text(".lib-empty")).toBeNull();
    expect(text(".grid-count")).toBe(count);
    const card = cards()[0]!;
    expect(card.dataset.loadout).toBe("fresh");
    expect(card.querySelector(".chip.activity")?.textContent).toBe("Installing…");
    // Outside the shell too: the progress is the page's own.
    expect(footItems(card)).toEqual(["Downloading files · 42%"]);

    fireEvent.click(card);
    fireEvent.click(screen.getByRole("button", { name: "Installing… Fresh pack" }));
    fireEvent.click(document.querySelector(".gh-actions .btn-primary")!);
    expect(calls).toEqual(["play fresh", "play fresh", "play fresh"]);
  });

  it("an entry already in the library shows its install's progress on its own card, once", async () => {
    const update: InstallInSight = { loadoutId: "alpha", vantorOrigin: "https://alpha.example", name: "Alpha", progress: "Java runtime" };
    const { calls } = await renderLibrary(library, [alphaServer], installing, { installs: [update] });
    expect(cards().map((card) => card.dataset.loadout)).toEqual(["alpha", "cedar", "birch"]);
    expect(footItems(cards()[0]!)).toContain("Java runtime");
    fireEvent.click(cards()[0]!);
    expect(calls).toEqual(["open alpha"]);
  });
});
