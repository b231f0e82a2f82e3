// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { catalogueProject, compatibleBuild, listingProvider, scriptedProvider, type ListingAnswer } from "../content/testing/modFixtures";
import { scriptedCatalogue } from "../content/testing/scriptedCatalogue";
import type { LoadoutManifest } from "../loadout/loadoutManifest";
import { loadoutManifest } from "../loadout/testing/manifests";
import { currentLibrary, upsertLibraryEntry, useLibrary, type LibraryEntryInput } from "../shell/libraryStore";
import type { ModEntry } from "../shell/modEntry";
import { updateSettings, type ModUpdatePolicy } from "../shell/settingsStore";
import { loadInBrowser, loadInShell } from "../shell/testing/loadInShell";
import { modEntry } from "../shell/testing/modEntries";
import { deferred, type Handler, type RecordingShell } from "../shell/testing/recordingShell";
import { fetchLoadoutManifest } from "./manifest";
import type { PlayActivity } from "./PlayFace";
import { ServerDetailScreen } from "./ServerDetailScreen";
import { directoryEntry } from "./testing/directoryEntries";

vi.mock("../content/providerRegistry", async (importOriginal) =>
  (await import("../content/testing/scriptedCatalogue")).withScriptedRegistry(await importOriginal()),
);

vi.mock("./manifest", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./manifest")>()),
  fetchLoadoutManifest: vi.fn(),
}));

const origin = "https://play.alpha.example";
const sodium = modEntry("sodium", { title: "Sodium", versionNumber: "0.5.3", fileSizeBytes: 3 * 1_048_576 });
const lithium = modEntry("lithium", { title: "Lithium", fileSizeBytes: 1_048_576 });
const zoomify = modEntry("zoomify", { title: "Zoomify", required: false, fileSizeBytes: 1_048_576 });
const fabricApi = modEntry("fabric-api", { title: "Fabric API" });
const iris = modEntry("iris", { title: "Iris" });
const newer = (mod: ModEntry) => compatibleBuild({ ...mod, versionId: `${mod.versionId}-new`, versionNumber: "9.9" });
const current = (mod: ModEntry) => [compatibleBuild(mod)];

function manifest(mods: ModEntry[], overrides: Partial<LoadoutManifest> = {}): LoadoutManifest {
  return loadoutManifest({ name: "Alpha", mods, hash: "h1", ...overrides });
}

let shell: RecordingShell | null = null;

interface Setup {
  manifest?: LoadoutManifest | Error;
  listings?: Record<string, ListingAnswer>;
  entry?: Partial<LibraryEntryInput>;
  /** Commands of the window shell; without them the page runs in a plain browser. */
  commands?: Record<string, Handler>;
  vantors?: ReturnType<typeof directoryEntry>[];
  nodes?: { code: string; locality: string; lat: number; lon: number }[];
  policy?: ModUpdatePolicy;
  activity?: PlayActivity;
}

/** The screen as the root draws it: for the library's entry of the loadout, while there is one. */
function Detail(props: { onBack: () => void; onPlay: () => void; onUninstalled: () => void; setup: Setup }) {
  const entry = useLibrary().find((candidate) => candidate.loadoutId === "alpha");
  if (!entry) return <p>gone</p>;
  return (
    <ServerDetailScreen
      entry={entry}
      vantors={props.setup.vantors ?? []}
      nodes={props.setup.nodes ?? []}
      activity={props.setup.activity ?? null}
      {...props}
    />
  );
}

async function open(setup: Setup = {}) {
  // A fresh page life in a browser starts from local storage: empty it so no test inherits a library.
  localStorage.clear();
  if (setup.commands) shell = loadInShell({ library_write: () => null, ...setup.commands });
  else loadInBrowser();
  if (setup.policy) updateSettings({ modUpdatePolicy: setup.policy });
  upsertLibraryEntry({ loadoutId: "alpha", vantorOrigin: origin, name: "Alpha", summary: null, loader: "fabric", mcVersion: "1.20.1", ...setup.entry });
  scriptedCatalogue.provider = listingProvider(setup.listings ?? { sodium: current(sodium) }, [fabricApi]);
  const answer = setup.manifest ?? manifest([sodium]);
  vi.mocked(fetchLoadoutManifest).mockImplementation(async () => {
    if (answer instanceof Error) throw answer;
    return answer;
  });
  const callbacks = { onBack: vi.fn(), onPlay: vi.fn(), onUninstalled: vi.fn() };
  await act(async () => {
    render(<Detail {...callbacks} setup={setup} />);
  });
  return callbacks;
}

const loadoutSection = () => screen.getByRole("region", { name: "Loadout" });
const addonsSection = () => screen.getByRole("region", { name: "Your add-ons" });
const stat = (label: string) => screen.getByText(label).nextElementSibling?.textContent ?? null;
const stats = () => [...document.querySelectorAll(".sd-stat-label")].map((label) => label.textContent);
const libraryEntry = () => currentLibrary().find((entry) => entry.loadoutId === "alpha");

afterEach(() => {
  cleanup();
  shell?.uninstall();
  shell = null;
});

describe("ServerDetailScreen hero and stats", () => {
  it("without a directory match in a plain browser: no online line, no disk, no reinstall or folder", async () => {
    const open_ = vi.spyOn(window, "open").mockImplementation(() => null);
    await open({ entry: { summary: "Friendly survival" } });
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Alpha");
    expect(document.querySelector(".sd-host")!.textContent).toBe("play.alpha.example");
    expect([...document.querySelectorAll(".sd-chips > *")].map((chip) => chip.textContent)).toEqual(["Fabric", "1.20.1"]);
    expect(stats()).toEqual(["Last played", "Players", "Region"]);
    expect([stat("Last played"), stat("Players"), stat("Region")]).toEqual(["Just now", "—", "Private"]);
    expect(document.querySelector(".sd-ingest")).toBeNull();
    expect(screen.queryByRole("button", { name: "Reinstall" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Open folder" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Server page" }));
    expect(open_).toHaveBeenCalledWith(origin, "_blank", "noopener,noreferrer");
  });

  it("with a directory match: players, region, ingest node, address and the server page on the maker's service", async () => {
    const match = directoryEntry("alpha-srv", { publicUrl: `${origin}/`, online: 12, cap: 40, isOnline: false, lastIngestNode: "fra" });
    const callbacks = await open({
      manifest: manifest([sodium], { serverAddress: "mc.alpha.example:25565" }),
      vantors: [directoryEntry("other", { publicUrl: "https://b.example" }), match],
      nodes: [{ code: "fra", locality: "Frankfurt", lat: 50, lon: 8 }],
      commands: { instance_list: () => [], open_external: () => null },
    });
    // The server is down: its last count is not shown as players who are there.
    expect(document.querySelector(".sd-chips .online")!.textContent).toBe("Offline");
    expect(document.querySelector(".sd-chips .dot")!.classList).not.toContain("on");
    expect(stats()).toEqual(["Last played", "Players", "On disk", "Region", "Address"]);
    expect([stat("Players"), stat("Region"), stat("Address")]).toEqual(["Offline", "Europe", "mc.alpha.example:25565"]);
    expect(document.querySelector(".sd-ingest")!.textContent).toBe("INGEST · FRA Frankfurt");
    fireEvent.click(screen.getByRole("button", { name: "Server page" }));
    await act(async () => {});
    expect(shell!.argsOf("open_external")[0]!.url).toMatch(/\/alpha-srv$/);
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    expect(callbacks.onPlay).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["playing", "Playing"],
    ["installing", "Installing…"],
  ] as const)("while the loadout is %s the hero's Play says %s and still plays", async (activity, label) => {
    const callbacks = await open({ activity });
    const hero = document.querySelector<HTMLButtonElement>(".sd-hero-actions .btn-primary")!;
    expect(hero.textContent).toBe(label);
    fireEvent.click(hero);
    expect(callbacks.onPlay).toHaveBeenCalledTimes(1);
  });

  it.each<[string, Handler, string]>([
    ["the summed size", () => [{ sizeBytes: 3 * 1_048_576 }, { sizeBytes: 0.5 * 1_048_576 }], "3.5 MB"],
    ["an empty folder, filled by the next Play", () => [], "0 MB"],
    ["a failed read", () => Promise.reject("no such instance"), "…"],
  ])("shows %s on disk", async (_name, instanceList, text) => {
    await open({ commands: { instance_list: instanceList } });
    expect(stat("On disk")).toBe(text);
    expect(shell!.argsOf("instance_list")).toEqual([{ loadoutId: "alpha" }]);
  });
});

describe("ServerDetailScreen loadout", () => {
  it.each<[string, ModEntry[], Record<string, ListingAnswer>, string | null]>([
    ["one blocker", [sodium, lithium], { sodium: [], lithium: [newer(lithium)] }, "1 mod needs a compatible versionChoose a Minecraft 1.20.1 build below, or ask the host to update the loadout if none exists."],
    ["two blockers", [sodium, lithium], { sodium: [], lithium: [] }, "2 mods need a compatible versionChoose a Minecraft 1.20.1 build below, or ask the host to update the loadout if none exists."],
    ["a fix before an update", [sodium, lithium], { sodium: [newer(sodium)], lithium: [newer(lithium), ...current(lithium)] }, "1 compatibility fix readyVantor will apply the selected versions and add 1 required library next time you play."],
    ["two fixes", [sodium, lithium], { sodium: [newer(sodium)], lithium: [newer(lithium)] }, "2 compatibility fixes readyVantor will apply the selected versions and add 1 required library next time you play."],
    ["the check running", [sodium], { sodium: "pending" }, "Checking mod compatibility for Minecraft 1.20.1…"],
    ["everything current", [sodium, lithium], { sodium: current(sodium), lithium: current(lithium) }, null],
  ])("notices %s", async (_name, mods, listings, text) => {
    await open({ manifest: manifest(mods), listings });
    expect(loadoutSection().querySelector(".sd-notice")?.textContent ?? null).toBe(text);
  });

  it("words updates under the latest policy", async () => {
    const listings = { sodium: [newer(sodium), ...current(sodium)], lithium: [newer(lithium), ...current(lithium)] };
    await open({ manifest: manifest([sodium, lithium]), listings, policy: "latest" });
    expect(loadoutSection().querySelector(".sd-notice")!.textContent).toBe(
      "2 updates readyVantor will apply the selected versions and add 1 required library next time you play.",
    );
  });

  it("offers the update of a changed loadout, counts its mods and size, and explains the optional extras", async () => {
    const callbacks = await open({
      manifest: manifest([sodium, lithium, zoomify], { hash: "h2" }),
      entry: { installedHash: "h1", disabledMods: ["P-zoomify"] },
      listings: { sodium: current(sodium), lithium: current(lithium), zoomify: current(zoomify) },
    });
    const section = loadoutSection();
    expect(section.querySelector(".sd-update")!.textContent).toContain("Alpha changed its loadout since you installed it.");
    fireEvent.click(within(section).getByRole("button", { name: "Update & play" }));
    expect(callbacks.onPlay).toHaveBeenCalledTimes(1);
    expect(section.querySelector(".sd-count")!.textContent).toBe("1 off");
    expect(section.querySelector(".sd-loadout-line")!.textContent).toBe("Fabric 0.15.11·3 mods·5.0 MB");
    expect(within(section).getByText(/^Optional extras are on by default\./)).toBeTruthy();
  });

  it.each<[string, string | undefined, string]>([
    ["the same hash", "h1", "in sync"],
    ["no installed hash", undefined, "never installed"],
  ])("offers no update with %s", async (_name, installedHash) => {
    await open({ manifest: manifest([sodium], { hash: "h1" }), entry: { installedHash } });
    expect(document.querySelector(".sd-update")).toBeNull();
    expect(within(loadoutSection()).queryByText(/^Optional extras/)).toBeNull();
  });

  it("writes the switched-off mods and the version choices to the library, keeping the menus through the re-check", async () => {
    const listings: Record<string, ListingAnswer> = { sodium: [newer(sodium), ...current(sodium)], zoomify: current(zoomify) };
    await open({ manifest: manifest([sodium, zoomify]), listings });
    fireEvent.click(screen.getByRole("switch", { name: "Install Zoomify" }));
    expect(libraryEntry()!.disabledMods).toEqual(["P-zoomify"]);
    expect(loadoutSection().querySelector(".sd-count")!.textContent).toBe("1 off");
    listings.sodium = "pending";
    fireEvent.change(screen.getByRole("combobox", { name: "Version for Sodium" }), { target: { value: "V-sodium-new" } });
    expect(libraryEntry()!.modVersionOverrides).toEqual({ "P-sodium": "V-sodium-new" });
    // The new check is running, and the menu the player used is still there with the new choice.
    expect(loadoutSection().querySelector(".sd-notice")!.textContent).toBe("Checking mod compatibility for Minecraft 1.20.1…");
    expect((screen.getByRole("combobox", { name: "Version for Sodium" }) as HTMLSelectElement).value).toBe("V-sodium-new");
  });

  it("without a manifest offers Retry, keeps Play and has no add-ons", async () => {
    await open({ manifest: new Error("Loadout manifest responded 500.") });
    expect(within(loadoutSection()).getByText("Couldn't load the mod list.")).toBeTruthy();
    expect(within(addonsSection()).getByText("Client add-ons are available on modded servers.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Play" })).toBeTruthy();
    vi.mocked(fetchLoadoutManifest).mockResolvedValue(manifest([]));
    await act(async () => {
      fireEvent.click(within(loadoutSection()).getByRole("button", { name: "Retry" }));
    });
    // However fast the answer, the retry is seen loading first.
    expect(within(loadoutSection()).getByText("Loading the loadout…")).toBeTruthy();
    expect(await within(loadoutSection()).findByText("No mods — just Fabric 1.20.1.", {}, { timeout: 5000 })).toBeTruthy();
    await act(async () => {
      fireEvent.click(within(loadoutSection()).getByRole("button", { name: "Check for updates" }));
    });
    expect(fetchLoadoutManifest).toHaveBeenCalledTimes(3);
  });
});

describe("ServerDetailScreen add-ons", () => {
  it("adds a mod with its required library from the dialog and writes both", async () => {
    await open({ manifest: manifest([sodium]), listings: { sodium: current(sodium), iris: current(iris), "fabric-api": current(fabricApi) } });
    const provider = scriptedCatalogue.provider as ReturnType<typeof scriptedProvider>;
    provider.search.mockResolvedValue([catalogueProject("iris", { title: "Iris" }), catalogueProject("sodium", { title: "Sodium" })]);
    provider.resolveForInstall.mockResolvedValue({ entry: iris, dependencies: [fabricApi, sodium] });
    expect(within(addonsSection()).getByText(/^Bring your own client mods/)).toBeTruthy();
    fireEvent.click(within(addonsSection()).getAllByRole("button", { name: "Add mods" })[0]!);
    vi.useFakeTimers();
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "iris" } });
    await act(async () => {
      vi.advanceTimersByTime(280);
    });
    vi.useRealTimers();
    const dialog = screen.getByRole("dialog", { name: "Add client mods" });
    expect(within(dialog).getByText("Added")).toBeTruthy();
    await act(async () => {
      fireEvent.click(within(dialog).getByRole("button", { name: "Add" }));
    });
    expect(within(dialog).getByRole("status").textContent).toBe("Also added Fabric API — required by Iris.");
    expect(libraryEntry()!.extraMods!.map((mod) => mod.slug)).toEqual(["iris", "fabric-api"]);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(addonsSection().querySelector(".sd-count")!.textContent).toBe("2");
    expect(within(addonsSection()).getAllByRole("listitem").map((row) => row.querySelector(".modrow-name")!.textContent)).toEqual(["Iris", "Fabric API"]);
  });

  it("warns about add-ons that need attention, and removing one drops it and its version choice", async () => {
    await open({
      manifest: manifest([sodium]),
      entry: { extraMods: [iris, fabricApi], modVersionOverrides: { "P-iris": "V-old" } },
      listings: { sodium: current(sodium), iris: [], "fabric-api": [] },
    });
    const section = addonsSection();
    expect(section.querySelector(".sd-notice")!.textContent).toBe("2 add-on need attentionChoose a compatible version or remove it before playing.");
    expect(within(section).getByText("Updates and version choices apply next time you play.")).toBeTruthy();
    fireEvent.click(within(section).getByRole("button", { name: "Remove Iris" }));
    expect(libraryEntry()!.extraMods!.map((mod) => mod.slug)).toEqual(["fabric-api"]);
    expect(libraryEntry()!.modVersionOverrides).toBeUndefined();
    await act(async () => {});
    expect(section.querySelector(".sd-notice")!.textContent).toBe("1 add-on needs attentionChoose a compatible version or remove it before playing.");
  });

  it("has no add-ons on a vanilla server", async () => {
    await open({ manifest: manifest([], { loader: "vanilla", loaderVersion: "" }) });
    expect(within(addonsSection()).getByText("Client add-ons are available on modded servers.")).toBeTruthy();
    expect(within(addonsSection()).queryByRole("button", { name: "Add mods" })).toBeNull();
  });
});

describe("ServerDetailScreen manage area", () => {
  it("deletes the instance first and forgets the library entry only after that succeeded", async () => {
    const removal = deferred<null>();
    const callbacks = await open({ commands: { instance_list: () => [], instance_delete: () => removal.promise } });
    fireEvent.click(screen.getByRole("button", { name: "Uninstall" }));
    expect(document.querySelector(".sd-confirm p")!.textContent).toBe(
      "Remove Alpha? This deletes the downloaded files and mods, and any settings, worlds, and screenshots for this server. This can't be undone.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    expect(shell!.argsOf("instance_delete")).toEqual([{ loadoutId: "alpha" }]);
    expect(libraryEntry()).toBeDefined();
    expect(screen.getByRole("button", { name: "Removing…" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Cancel" })).toHaveProperty("disabled", true);
    await act(async () => removal.resolve(null));
    expect(libraryEntry()).toBeUndefined();
    expect(callbacks.onUninstalled).toHaveBeenCalledTimes(1);
  });

  it("keeps the library entry when the instance cannot be deleted", async () => {
    const callbacks = await open({ commands: { instance_list: () => [], instance_delete: () => Promise.reject("Permission denied") } });
    fireEvent.click(screen.getByRole("button", { name: "Uninstall" }));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    });
    expect(screen.getByRole("alert").textContent).toBe("Couldn't remove this server.");
    expect(screen.getByRole("button", { name: "Uninstall" })).toBeTruthy();
    expect(libraryEntry()).toBeDefined();
    expect(callbacks.onUninstalled).not.toHaveBeenCalled();
  });

  it("in a plain browser only forgets the library entry", async () => {
    const callbacks = await open();
    fireEvent.click(screen.getByRole("button", { name: "Uninstall" }));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    });
    expect(libraryEntry()).toBeUndefined();
    expect(callbacks.onUninstalled).toHaveBeenCalledTimes(1);
  });

  it("reinstalls only when the player confirms, then reads the size again", async () => {
    let size = 40 * 1_048_576;
    const clearing = deferred<null>();
    await open({ commands: { instance_list: () => [{ sizeBytes: size }], instance_clear_cache: () => clearing.promise } });
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    fireEvent.click(screen.getByRole("button", { name: "Reinstall" }));
    expect(confirm).toHaveBeenCalledWith(
      "Reinstall Alpha? This re-downloads the client and mods next time you play. Your worlds and settings are kept.",
    );
    expect(shell!.commands()).not.toContain("instance_clear_cache");
    confirm.mockReturnValue(true);
    fireEvent.click(screen.getByRole("button", { name: "Reinstall" }));
    const busy = screen.getByRole("button", { name: "Reinstalling…" });
    expect(busy).toHaveProperty("disabled", true);
    expect(busy.title).toBe("Re-download the client and mods (keeps your worlds and settings)");
    size = 2 * 1_048_576;
    await act(async () => clearing.resolve(null));
    expect(shell!.commands().filter((command) => command.startsWith("instance_"))).toEqual([
      "instance_list",
      "instance_clear_cache",
      "instance_list",
    ]);
    expect(stat("On disk")).toBe("2.0 MB");
    expect(screen.getByRole("button", { name: "Reinstall" })).toHaveProperty("disabled", false);
  });

  it("says so when the reinstall fails", async () => {
    await open({ commands: { instance_list: () => [], instance_clear_cache: () => Promise.reject("busy") } });
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Reinstall" }));
    });
    expect(screen.getByRole("alert").textContent).toBe("Couldn't reinstall this server.");
  });

  it("opens the instance folder", async () => {
    await open({ commands: { instance_list: () => [], reveal_instance_dir: () => Promise.reject("no file manager") } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Open folder" }));
    });
    expect(shell!.argsOf("reveal_instance_dir")).toEqual([{ loadoutId: "alpha" }]);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("Escape closes the confirmation first, then leaves; not while removing", async () => {
    const removal = deferred<null>();
    const callbacks = await open({ commands: { instance_list: () => [], instance_delete: () => removal.promise } });
    fireEvent.click(screen.getByRole("button", { name: "Uninstall" }));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(document.querySelector(".sd-confirm")).toBeNull();
    expect(callbacks.onBack).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(callbacks.onBack).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Uninstall" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(document.querySelector(".sd-confirm")).not.toBeNull();
    expect(callbacks.onBack).toHaveBeenCalledTimes(1);
    await act(async () => removal.resolve(null));
  });

  it("Escape in the add-mods dialog closes only the dialog", async () => {
    const callbacks = await open({ manifest: manifest([sodium]), listings: { sodium: current(sodium) } });
    fireEvent.click(within(addonsSection()).getAllByRole("button", { name: "Add mods" })[0]!);
    fireEvent.keyDown(screen.getByRole("textbox"), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(callbacks.onBack).not.toHaveBeenCalled();
  });
});
