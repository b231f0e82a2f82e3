// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useImperativeHandle } from "react";
import type { LibraryEntry } from "../shell/libraryStore";
import type { DirectoryEntry, DirectorySource } from "./directory";
import type { ServerGlobeProps } from "./globe/ServerGlobe";
import { localManifest, vanillaLoadoutId, type LoadoutSummary } from "./manifest";
import { directoryEntry } from "./testing/directoryEntries";
import { BrowseScreen } from "./BrowseScreen";
import type { PlayLookup, PlayRequest } from "./serverPreviewState";

// The globe draws on a canvas; here it only shows what it was given and records camera moves.
const globe = vi.hoisted(() => ({ props: null as ServerGlobeProps | null, eases: [] as [number, number][] }));
vi.mock("./globe/ServerGlobe", () => ({
  ServerGlobe: (props: ServerGlobeProps) => {
    globe.props = props;
    useImperativeHandle(props.ref, () => ({ cameraEaseTo: (lat: number, lon: number) => void globe.eases.push([lat, lon]) }));
    return <div data-testid="globe" />;
  },
}));

interface Lookup {
  url: string;
  signal: AbortSignal;
  resolve: (summary: LoadoutSummary | null) => void;
}

function manualLookup() {
  const calls: Lookup[] = [];
  const lookup: PlayLookup = (url, signal) => new Promise((resolve) => calls.push({ url, signal, resolve }));
  return { calls, lookup };
}

const alpha = directoryEntry("alpha", {
  name: "Alpha Server",
  vibe: "Friendly survival",
  lat: 52.5,
  lon: 13.4,
  online: 12,
  cap: 40,
  publicUrl: "https://alpha.example",
  mcVersion: "1.20.1",
  lastIngestNode: "fra",
  serverLocation: { region: "eu", locality: "Berlin", countryCode: "DE" },
});
const birch = directoryEntry("birch", { name: "Birch Hollow", vibe: "Small builds", lat: null, lon: null, mcVersion: "1.20.4", joinPolicy: "invite" });
const cedar = directoryEntry("cedar", { name: "Cedar Peaks", mcVersion: "24w14a", publicUrl: "https://cedar.example", lat: 35, lon: 139 });
const nodes = [{ code: "fra", locality: "Frankfurt", lat: 50.1, lon: 8.7 }];

function summary(overrides: Partial<LoadoutSummary> = {}): LoadoutSummary {
  return { loadoutId: "pack", name: "Pack", summary: null, loader: "fabric", mcVersion: "1.20.1", launchable: true, shared: true, ...overrides };
}

function renderBrowse(
  options: {
    library?: LibraryEntry[];
    vantors?: DirectoryEntry[];
    source?: DirectorySource;
    error?: unknown;
    onRetry?: () => void;
    activity?: (loadoutId: string, vantorOrigin: string) => "installing" | "playing" | null;
  } = {},
) {
  const { calls, lookup } = manualLookup();
  const plays: PlayRequest[] = [];
  const view = render(
    <BrowseScreen
      vantors={options.vantors ?? [alpha, birch, cedar]}
      nodes={nodes}
      source={options.source ?? "live"}
      error={options.error}
      onRetry={options.onRetry ?? (() => {})}
      library={options.library ?? []}
      onPlay={(request) => plays.push(request)}
      activity={options.activity}
      lookup={lookup}
    />,
  );
  return { ...view, lookups: calls, plays };
}

const row = (name: string) => screen.getByRole("button", { name: new RegExp(`^${name}`) });
const searchField = () => screen.getByRole("textbox", { name: "Search servers" });
const previewName = () => document.querySelector(".bd-name")?.textContent ?? null;
const resultNames = () => [...document.querySelectorAll(".br-result .br-name")].map((name) => name.textContent);

beforeEach(() => {
  globe.props = null;
  globe.eases = [];
});
afterEach(cleanup);

describe("BrowseScreen selection", () => {
  it("a row selects its server, highlights it and eases the globe there; one without coordinates does not move it", async () => {
    renderBrowse();
    expect(resultNames()).toEqual(["Alpha Server", "Birch Hollow", "Cedar Peaks"]);
    expect(globe.props).toMatchObject({ height: 520, spin: false, highlightId: null });
    fireEvent.click(row("Alpha Server"));
    expect(previewName()).toBe("Alpha Server");
    expect(globe.props?.highlightId).toBe("alpha");
    expect(globe.eases).toEqual([[52.5, 13.4]]);
    expect(document.querySelector(".bd-ingest")?.textContent).toBe("INGEST · FRA Frankfurt");

    fireEvent.click(screen.getByRole("button", { name: "‹ All servers" }));
    fireEvent.click(row("Birch Hollow"));
    expect(previewName()).toBe("Birch Hollow");
    expect(globe.eases).toHaveLength(1);
  });

  it("a globe marker selects its server, also one the filters hide", () => {
    renderBrowse();
    act(() => globe.props?.onSelectVantor?.("cedar"));
    expect(previewName()).toBe("Cedar Peaks");
    expect(globe.eases).toEqual([[35, 139]]);
  });

  it("Escape clears the selection, but not from the search field; focus goes back to the row", () => {
    renderBrowse();
    fireEvent.click(row("Alpha Server"));
    // The pick moves the focus into the preview.
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "‹ All servers" }));
    fireEvent.keyDown(searchField(), { key: "Escape" });
    expect(previewName()).toBe("Alpha Server");
    fireEvent.keyDown(screen.getByRole("button", { name: "‹ All servers" }), { key: "Escape" });
    expect(previewName()).toBeNull();
    expect(document.activeElement).toBe(row("Alpha Server"));
    expect(globe.props?.highlightId).toBeNull();
  });

  it("a selection the filters hide stays selected, unpreviewed and unhighlighted, until they show it again", () => {
    renderBrowse();
    fireEvent.click(row("Alpha Server"));
    searchField().focus();
    fireEvent.change(searchField(), { target: { value: "  HOLLOW " } });
    expect(previewName()).toBeNull();
    expect(resultNames()).toEqual(["Birch Hollow"]);
    expect(document.querySelector(".bg-hint")?.textContent).toContain("1 server");
    expect(globe.props?.highlightId).toBeNull();
    // The globe keeps every listed server whatever the filters say.
    expect(globe.props?.vantors).toHaveLength(3);
    fireEvent.change(searchField(), { target: { value: "" } });
    expect(previewName()).toBe("Alpha Server");
    expect(globe.props?.highlightId).toBe("alpha");
    // Typing is not interrupted: the focus stays in the search field.
    expect(document.activeElement).toBe(searchField());
  });

  it("shows the empty result texts when nothing matches", () => {
    renderBrowse();
    fireEvent.change(searchField(), { target: { value: "nothing like this" } });
    expect(document.querySelector(".br-empty")?.textContent).toBe(
      "No servers match.No vantors are listed on the Meridia yet, or your search is too narrow.",
    );
    expect(document.querySelector(".bg-hint")?.textContent).toContain("0 servers");
  });

  const unreachable =
    "error sending request for url (https://meridia.gg/api/directory): Could not resolve host: meridia.gg";
  it.each<[string, { source: DirectorySource; error?: unknown }, string, boolean]>([
    [
      "an unreachable directory",
      { source: "offline", error: new TypeError(unreachable) },
      // What to do first, the raw text under it.
      "Directory offlineVantor couldn't reach meridia.gg. Check your internet connection and try again." + unreachable + "Retry",
      true,
    ],
    [
      "a directory that answered an error",
      { source: "offline", error: new Error("Meridia directory responded 500") },
      "Directory offlineMeridia is unreachable, so no servers can be listed right now.Meridia directory responded 500Retry",
      true,
    ],
    ["an empty directory with nothing typed", { source: "live" }, "No servers yet.No vantors are listed on the Meridia yet.", false],
  ])("the list of %s says so", (_case, state, text, retries) => {
    const onRetry = vi.fn();
    renderBrowse({ vantors: [], onRetry, ...state });
    const empty = document.querySelector(".br-empty")!;
    expect(empty.textContent).toBe(text);
    const retry = empty.querySelector("button");
    expect(retry !== null).toBe(retries);
    if (retry) fireEvent.click(retry);
    expect(onRetry).toHaveBeenCalledTimes(retries ? 1 : 0);
  });
});

describe("ServerPreview states", () => {
  const buttons = () => [...document.querySelectorAll(".bd-actions button")].map((b) => [b.textContent, (b as HTMLButtonElement).disabled]);
  const note = () => document.querySelector(".bd-note")?.textContent ?? null;

  it("a server in the library plays the library entry without a lookup", () => {
    const entry: LibraryEntry = {
      loadoutId: "pack",
      vantorOrigin: "https://alpha.example",
      name: "Alpha",
      summary: null,
      loader: "fabric",
      mcVersion: "1.20.1",
      lastPlayedAt: 1,
    };
    const { lookups, plays } = renderBrowse({ library: [entry] });
    fireEvent.click(row("Alpha Server"));
    expect(lookups).toHaveLength(0);
    expect(document.querySelector(".bd-chips")?.textContent).toContain("Installed");
    expect(buttons()).toEqual([["Play", false], ["Server page", false]]);
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    expect(plays).toEqual([{ loadoutId: "pack", vantorOrigin: "https://alpha.example", installed: true }]);
  });

  it("resolving, then a launchable loadout of the server", async () => {
    const { lookups, plays } = renderBrowse();
    fireEvent.click(row("Alpha Server"));
    expect(lookups.map((call) => call.url)).toEqual(["https://alpha.example"]);
    expect(buttons()).toEqual([["Play", true], ["Server page", false]]);
    expect(document.querySelector(".bd-hint")?.getAttribute("title")).toBe("Checking for a Vantor loadout…");
    await act(async () => lookups[0]!.resolve(summary()));
    expect(buttons()).toEqual([["Install & Play", false], ["Server page", false]]);
    expect(note()).toBe("Vantor syncs this server's loadout before joining.");
    fireEvent.click(screen.getByRole("button", { name: "Install & Play" }));
    expect(plays).toEqual([{ loadoutId: "pack", vantorOrigin: "https://alpha.example", installed: false }]);
  });

  it.each([
    ["a loadout that is not launchable and no release version", cedar, summary({ launchable: false, mcVersion: "" }), "unsupported"],
    ["no lookup answer and no release version", cedar, null, "unavailable"],
  ])("%s: the web page only", async (_name, entry, answer, reason) => {
    const { lookups } = renderBrowse();
    fireEvent.click(row(entry.name));
    await act(async () => lookups[0]!.resolve(answer));
    expect(buttons()).toEqual([["Server page", false]]);
    const page = screen.getByRole("button", { name: "Server page" });
    expect(page.className).toContain("btn-primary");
    expect(page.getAttribute("title")).toBe(
      reason === "unsupported" ? "This server's loadout is not launchable yet" : "This server has no one-click Vantor loadout",
    );
    expect(note()).toBe(
      reason === "unsupported"
        ? "Not one-click yet in the launcher — open the server page to join."
        : "No one-click loadout — open the server page to join.",
    );
  });

  it("a server without an address but with a release version gets a vanilla loadout it cannot install yet", async () => {
    const { lookups } = renderBrowse();
    fireEvent.click(row("Birch Hollow"));
    expect(lookups.map((call) => call.url)).toEqual([""]);
    await act(async () => lookups[0]!.resolve(null));
    expect(buttons()).toEqual([["Install & Play", true], ["Server page", false]]);
    // The button is off, so the line under it says why instead of promising an install.
    const why = "This server lists no public address, so Vantor can't install it yet. Open the server page to join.";
    expect(note()).toBe(why);
    expect(document.querySelector(".bd-actions .bd-hint")?.getAttribute("title")).toBe(why);
    // The note is the disabled button's description, read with it.
    const described = screen.getByRole("button", { name: "Install & Play" }).getAttribute("aria-describedby");
    expect(described && document.getElementById(described)?.textContent).toBe(why);
  });

  it("Install & Play of a vanilla loadout keeps its manifest in memory for the confirm screen", async () => {
    const vanilla = directoryEntry("vanilla-only", { name: "Plain", publicUrl: "https://plain.example/", mcVersion: "1.21.4", mcAddress: "mc.plain.example" });
    const { lookups, plays } = renderBrowse({ vantors: [vanilla] });
    fireEvent.click(row("Plain"));
    await act(async () => lookups[0]!.resolve(summary({ launchable: false, mcVersion: "" })));
    const loadoutId = vanillaLoadoutId(vanilla);
    expect(localManifest({ vantorOrigin: vanilla.publicUrl, loadoutId })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Install & Play" }));
    expect(localManifest({ vantorOrigin: vanilla.publicUrl, loadoutId })).toMatchObject({
      loader: "vanilla",
      mcVersion: "1.21.4",
      serverAddress: "mc.plain.example",
    });
    expect(plays).toEqual([{ loadoutId, vantorOrigin: "https://plain.example/", installed: false }]);
  });

  it.each<[string, string, string, boolean]>([
    ["the server whose run it is joins that run", "Alpha Server", "Installing…", true],
    ["another server publishing the same loadout id goes to its confirm screen", "Cedar Peaks", "Install & Play", false],
  ])("while a loadout installs, %s", async (_name, server, label, installed) => {
    // Only Alpha's run of "pack" is under way.
    const asked: [string, string][] = [];
    const activity = (loadoutId: string, vantorOrigin: string) => {
      asked.push([loadoutId, vantorOrigin]);
      return loadoutId === "pack" && vantorOrigin === alpha.publicUrl ? "installing" : null;
    };
    const { lookups, plays } = renderBrowse({ activity });
    fireEvent.click(row(server));
    await act(async () => lookups[0]!.resolve(summary()));
    const entry = server === "Alpha Server" ? alpha : cedar;
    expect(asked.at(-1)).toEqual(["pack", entry.publicUrl]);
    expect(document.querySelector(".bd-actions .btn-primary")?.textContent).toBe(label);
    fireEvent.click(document.querySelector(".bd-actions .btn-primary")!);
    expect(plays).toEqual([{ loadoutId: "pack", vantorOrigin: entry.publicUrl, installed }]);
  });

  it("selecting another server aborts the lookup, whose late answer changes nothing", async () => {
    const { lookups } = renderBrowse();
    fireEvent.click(row("Alpha Server"));
    fireEvent.click(screen.getByRole("button", { name: "‹ All servers" }));
    fireEvent.click(row("Cedar Peaks"));
    expect(lookups[0]!.signal.aborted).toBe(true);
    await act(async () => lookups[0]!.resolve(summary()));
    expect(buttons()).toEqual([["Play", true], ["Server page", false]]);
    await act(async () => lookups[1]!.resolve(null));
    expect(buttons()).toEqual([["Server page", false]]);
  });
});
