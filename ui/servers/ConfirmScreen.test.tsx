// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { compatibleBuild, listingProvider, type ListingAnswer } from "../content/testing/modFixtures";
import { scriptedCatalogue } from "../content/testing/scriptedCatalogue";
import type { LoadoutManifest } from "../loadout/loadoutManifest";
import { loadoutManifest } from "../loadout/testing/manifests";
import type { ModEntry } from "../shell/modEntry";
import { currentLibrary, upsertLibraryEntry } from "../shell/libraryStore";
import { updateSettings, type ModUpdatePolicy } from "../shell/settingsStore";
import { currentKeyringPrompt, KEYRING_DISMISSED, watchKeyringPrompt } from "../identity/keyringPrompt";
import { acquireMicrosoftToken } from "../identity/signIn";
import { loadInBrowser, loadInShell } from "../shell/testing/loadInShell";
import { modEntry } from "../shell/testing/modEntries";
import { ConfirmScreen } from "./ConfirmScreen";
import { fetchLoadoutManifest, vanillaLoadoutId } from "./manifest";
import { installAndPlay } from "./serverPreviewState";
import { directoryEntry } from "./testing/directoryEntries";

vi.mock("../content/providerRegistry", async (importOriginal) =>
  (await import("../content/testing/scriptedCatalogue")).withScriptedRegistry(await importOriginal()),
);

vi.mock("./manifest", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./manifest")>()),
  fetchLoadoutManifest: vi.fn(),
}));

const sodium = modEntry("sodium", { title: "Sodium", versionNumber: "0.5.3", fileSizeBytes: 3 * 1_048_576 });
const lithium = modEntry("lithium", { title: "Lithium", versionNumber: "0.11.2", fileSizeBytes: 1_048_576 });
const zoomify = modEntry("zoomify", { title: "Zoomify", required: false, fileSizeBytes: 512 * 1024 });
const fabricApi = modEntry("fabric-api", { title: "Fabric API" });
const newer = (mod: ModEntry) => compatibleBuild({ ...mod, versionId: `${mod.versionId}-new`, versionNumber: "9.9" });

function manifest(mods: ModEntry[], overrides: Partial<LoadoutManifest> = {}): LoadoutManifest {
  return loadoutManifest({ name: "Alpha pack", summary: "Sodium and friends", mods, hash: "h1", ...overrides });
}

const origin = "https://play.alpha.example:8443";

async function open(
  answer: LoadoutManifest | Error,
  listings: Record<string, ListingAnswer> = {},
  policy?: ModUpdatePolicy,
  libraries: ModEntry[] = [fabricApi],
) {
  if (policy) updateSettings({ modUpdatePolicy: policy });
  scriptedCatalogue.provider = listingProvider(listings, libraries);
  vi.mocked(fetchLoadoutManifest).mockImplementation(async () => {
    if (answer instanceof Error) throw answer;
    return answer;
  });
  const onInstall = vi.fn();
  const onCancel = vi.fn();
  await act(async () => {
    render(<ConfirmScreen loadoutId="pack" vantorOrigin={origin} onInstall={onInstall} onCancel={onCancel} />);
  });
  return { onInstall, onCancel };
}

/** The screen opened for "pack" on `origin` while `install` of a loadout is under way; its onInstall. */
function openWhileInstalling(install: { loadoutId: string; vantorOrigin: string; name: string }) {
  const onInstall = vi.fn();
  render(
    <ConfirmScreen
      loadoutId="pack"
      vantorOrigin={origin}
      onInstall={onInstall}
      onCancel={vi.fn()}
      installs={[{ ...install, progress: "Downloading files · 42%" }]}
    />,
  );
  return onInstall;
}

function notice(): string | null {
  return document.querySelector(".cf-notice")?.textContent ?? null;
}

function installButton(): HTMLButtonElement {
  return document.querySelector<HTMLButtonElement>(".cf-actions .btn-primary")!;
}

function row(label: string): string {
  return within(screen.getByText(label).closest(".cf-row") as HTMLElement).getByRole("definition").textContent!;
}

beforeEach(() => {
  localStorage.clear();
  loadInBrowser();
});
afterEach(cleanup);

describe("ConfirmScreen notices, in their order", () => {
  const current = (mod: ModEntry) => [compatibleBuild(mod)];
  it.each<[string, Record<string, ListingAnswer>, ModUpdatePolicy | undefined, string | null, string]>([
    ["the check running", { sodium: "pending", lithium: current(lithium) }, undefined, "Checking 2 mods for Minecraft 1.20.1…", "Install & Play"],
    ["one blocker before an update", { sodium: [], lithium: [newer(lithium), ...current(lithium)] }, "latest", "1 incompatible modNo installation will start. Expand Mods to see what needs a host update.", "Resolve compatibility first"],
    ["two blockers", { sodium: [], lithium: [] }, undefined, "2 incompatible modsNo installation will start. Expand Mods to see what needs a host update.", "Resolve compatibility first"],
    ["a repair before an update", { sodium: [newer(sodium)], lithium: [newer(lithium), ...current(lithium)] }, "latest", "1 compatibility fix readyVantor selected builds made for Minecraft 1.20.1 and will add 1 required library.", "Install & Play"],
    ["two updates", { sodium: [newer(sodium), ...current(sodium)], lithium: [newer(lithium), ...current(lithium)] }, "latest", "2 mod updates readyVantor selected builds made for Minecraft 1.20.1 and will add 1 required library.", "Install & Play"],
    ["an unreachable catalogue", { sodium: new Error("503"), lithium: current(lithium) }, undefined, "Could not verify 1 mod; the signed loadout versions will be used.", "Install & Play"],
    ["nothing to say", { sodium: current(sodium), lithium: current(lithium) }, undefined, null, "Install & Play"],
  ])("%s", async (_name, listings, policy, text, button) => {
    await open(manifest([sodium, lithium]), listings, policy);
    expect(notice()).toBe(text);
    expect(installButton().textContent).toBe(button);
    const blocked = button !== "Install & Play" || text?.startsWith("Checking") === true;
    expect(installButton().disabled).toBe(blocked);
  });

  it("counts fixes and libraries in the plural, and names no libraries when none are added", async () => {
    const cloth = modEntry("cloth-config", { title: "Cloth Config" });
    const listings = { sodium: [newer(sodium)], lithium: [newer(lithium)] };
    await open(manifest([sodium, lithium]), listings, undefined, [fabricApi, cloth]);
    expect(notice()).toBe("2 compatibility fixes readyVantor selected builds made for Minecraft 1.20.1 and will add 2 required libraries.");
    cleanup();
    await open(manifest([sodium]), { sodium: [newer(sodium), compatibleBuild(sodium)] }, "latest", []);
    expect(notice()).toBe("1 mod update readyVantor selected builds made for Minecraft 1.20.1.");
  });

  it("installs only through an enabled button", async () => {
    const { onInstall } = await open(manifest([sodium]), { sodium: [] });
    fireEvent.click(installButton());
    expect(onInstall).not.toHaveBeenCalled();
    cleanup();
    const ready = await open(manifest([sodium]), { sodium: current(sodium) });
    fireEvent.click(installButton());
    expect(ready.onInstall).toHaveBeenCalledTimes(1);
  });
});

describe("ConfirmScreen summary", () => {
  it("summarises a modded loadout and opens its mod list with the check's results", async () => {
    await open(manifest([sodium, lithium, zoomify]), { sodium: [], lithium: [compatibleBuild(lithium)], zoomify: [compatibleBuild(zoomify)] });
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Alpha pack");
    expect(document.querySelector(".cf-host")!.textContent).toBe("play.alpha.example:8443");
    expect(row("Minecraft client")).toBe("1.20.1");
    expect(row("Mod loader")).toBe("Fabric 0.15.11");
    expect(row("Download size")).toBe("4.5 MB");
    expect(row("Install to")).toBe("Vantor data folder");
    const toggle = screen.getByRole("button", { name: "3 (2 required)" });
    expect(screen.queryByRole("list", { name: "Mods in this loadout" })).toBeNull();
    fireEvent.click(toggle);
    expect(toggle.getAttribute("aria-expanded")).toBe("true");
    const list = screen.getByRole("list", { name: "Mods in this loadout" });
    expect(within(list).getAllByRole("listitem")).toHaveLength(3);
    expect(within(list).getByText("No fabric build supports Minecraft 1.20.1.")).toBeTruthy();
    expect(within(list).queryByRole("combobox")).toBeNull();
    expect(within(list).queryByRole("switch")).toBeNull();
    expect(within(list).getByText("Optional")).toBeTruthy();
  });

  it("shows a vanilla loadout without a check and lets it install", async () => {
    await open(manifest([], { loader: "vanilla", loaderVersion: "" }));
    expect(row("Mod loader")).toBe("None (vanilla client)");
    expect(row("Mods")).toBe("None");
    expect(row("Download size")).toBe("0 MB");
    expect(notice()).toBeNull();
    expect(installButton().disabled).toBe(false);
  });

  it("counts only the mods when every one is required", async () => {
    await open(manifest([sodium, lithium]), { sodium: [compatibleBuild(sodium)], lithium: [compatibleBuild(lithium)] });
    expect(screen.getByRole("button", { name: "2" })).toBeTruthy();
  });
});

describe("ConfirmScreen without a manifest", () => {
  it("shows the failure and fetches again on Try again; Cancel cancels", async () => {
    const { onCancel } = await open(new Error("Loadout manifest responded 503."));
    expect(screen.getByRole("heading").textContent).toBe("Could not load this loadout");
    expect(screen.getByRole("alert").textContent).toBe("Loadout manifest responded 503.");
    vi.mocked(fetchLoadoutManifest).mockImplementation(async () => manifest([], { loader: "vanilla" }));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    });
    expect(fetchLoadoutManifest).toHaveBeenCalledTimes(2);
    // However fast the answer, the retry is seen resolving first.
    expect(screen.getByRole("status").textContent).toContain("Resolving this loadout");
    expect((await screen.findByRole("heading", { level: 1 }, { timeout: 5000 })).textContent).toBe("Alpha pack");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it.each([
    [
      "a loadout the server no longer has",
      "Loadout manifest responded 404.",
      "This server no longer offers this loadout. Ask the server's owner for a new link, or go back to the library.",
    ],
    [
      "a mod on a refused host",
      'Untrusted or invalid loadout manifest: "sodium" download URL is not a host launchers accept.',
      "This loadout downloads mods from a host Vantor doesn't trust, so it can't be installed. Ask the server's owner to publish its mods on Modrinth or CurseForge, or go back to the library.",
    ],
  ])("%s: says what to do first, the raw text under it, and offers no Try again", async (_name, message, lead) => {
    const { onCancel } = await open(new Error(message));
    expect(document.querySelector(".cf-text .failure-lead")?.textContent).toBe(lead);
    expect(document.querySelector(".cf-text .failure-detail")?.textContent).toBe(message);
    expect([...document.querySelectorAll(".cf-actions button")].map((button) => button.textContent)).toEqual(["Back to library"]);
    fireEvent.click(screen.getByRole("button", { name: "Back to library" }));
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it("an install of the loadout under way: says so, and leads to it instead of a second confirm", async () => {
    const onInstall = openWhileInstalling({ loadoutId: "pack", vantorOrigin: `${origin}/`, name: "Alpha pack" });
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Alpha pack");
    expect(screen.getByRole("status").textContent).toBe("Installing… Downloading files · 42%");
    expect(screen.queryByRole("button", { name: "Install & Play" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Show the install" }));
    expect(onInstall).toHaveBeenCalledTimes(1);
    expect(fetchLoadoutManifest).not.toHaveBeenCalled();
  });

  it("says what it is resolving while the manifest loads", async () => {
    vi.mocked(fetchLoadoutManifest).mockImplementation(() => new Promise(() => {}));
    render(<ConfirmScreen loadoutId="pack" vantorOrigin={origin} onInstall={vi.fn()} onCancel={vi.fn()} />);
    expect(screen.getByRole("status").textContent).toBe("Resolving this loadout from play.alpha.example:8443…");
  });

  it.each([
    [null, origin],
    ["pack", null],
  ])("has nothing to install without a loadout id and an origin (%s, %s)", (loadoutId, vantorOrigin) => {
    const onCancel = vi.fn();
    render(<ConfirmScreen loadoutId={loadoutId} vantorOrigin={vantorOrigin} onInstall={vi.fn()} onCancel={onCancel} />);
    expect(screen.getByRole("heading").textContent).toBe("Nothing to install");
    expect(document.querySelector("canvas")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Back to library" }));
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(fetchLoadoutManifest).not.toHaveBeenCalled();
  });
});

describe("ConfirmScreen and a locked keyring", () => {
  it("while the manifest waits on the unlock prompt, says the keyring is asking, with Cancel", async () => {
    vi.mocked(fetchLoadoutManifest).mockImplementation(() => new Promise(() => {}));
    const shell = loadInShell();
    const stop = watchKeyringPrompt();
    const onCancel = vi.fn();
    await act(async () => {
      render(<ConfirmScreen loadoutId="pack" vantorOrigin={origin} onInstall={vi.fn()} onCancel={onCancel} />);
    });
    expect(screen.getByRole("status").textContent).toBe("Resolving this loadout from play.alpha.example:8443…");
    await act(async () => shell.emit("keyring:unlock-prompt", { shown: true }));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Unlock your keyring to go on");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(onCancel).toHaveBeenCalledTimes(1);
    stop();
  });

  it("a prompt turned away shows what to do with Try again, which lets the keyring ask again", async () => {
    loadInShell({
      auth_acquire_access_token: () => {
        throw KEYRING_DISMISSED;
      },
    });
    // The manifest needs a link, and the link the player's account.
    vi.mocked(fetchLoadoutManifest).mockImplementation(() => acquireMicrosoftToken().then(() => manifest([])));
    await act(async () => {
      render(<ConfirmScreen loadoutId="pack" vantorOrigin={origin} onInstall={vi.fn()} onCancel={vi.fn()} />);
    });
    expect(document.querySelector(".cf-text .failure-lead")?.textContent).toBe(
      "The system keyring stayed locked, so Vantor can't use your account. Try again, and unlock the keyring when it asks.",
    );
    expect(document.querySelector(".cf-text .failure-detail")?.textContent).toBe(KEYRING_DISMISSED);
    expect(currentKeyringPrompt().turnedAway).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(currentKeyringPrompt().turnedAway).toBe(false);
  });
});

describe("ConfirmScreen for a loadout another server holds", () => {
  const other = "http://localhost:4001";
  const hold = (loadoutId: string, vantorOrigin: string) =>
    upsertLibraryEntry({
      loadoutId,
      vantorOrigin,
      name: "Birch",
      summary: null,
      loader: "fabric",
      mcVersion: "1.20.1",
      extraMods: [modEntry("zoomify")],
    });
  const refusal = "This loadout belongs to localhost:4001. Remove it from your library to install it from play.alpha.example:8443.";

  it("refuses it without fetching, offers no install, and leaves the library as it was", async () => {
    hold("pack", other);
    const before = JSON.stringify(currentLibrary());
    const { onInstall, onCancel } = await open(manifest([sodium]));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("This loadout is already in your library");
    expect(screen.getByRole("alert").textContent).toBe(refusal);
    expect(fetchLoadoutManifest).not.toHaveBeenCalled();
    expect(screen.queryByRole("button", { name: /Install/ })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Back to library" }));
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onInstall).not.toHaveBeenCalled();
    expect(JSON.stringify(currentLibrary())).toBe(before);
  });

  it.each<[string, boolean, string]>([
    ["its entry is in the library", true, "This loadout is already in your library"],
    ["its first install has no entry yet", false, "Another server is installing this loadout"],
  ])("refuses it while the other server installs it, before saying an install is under way: %s", async (_name, inLibrary, heading) => {
    if (inLibrary) hold("pack", other);
    const onInstall = openWhileInstalling({ loadoutId: "pack", vantorOrigin: other, name: "Birch" });
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe(heading);
    expect(screen.getByRole("alert").textContent).toBe(refusal);
    expect(screen.queryByRole("button", { name: "Show the install" })).toBeNull();
    expect(fetchLoadoutManifest).not.toHaveBeenCalled();
    expect(onInstall).not.toHaveBeenCalled();
  });

  it("turns to the refusal when the library arrives after the screen opened", async () => {
    await open(manifest([], { loader: "vanilla" }));
    expect(installButton().textContent).toBe("Install & Play");
    await act(async () => hold("pack", other));
    expect(screen.getByRole("alert").textContent).toBe(refusal);
    expect(document.querySelector(".cf-actions .btn-primary")?.textContent).toBe("Back to library");
  });

  it("installs as usual for the server that holds it, spelled in other letter case", async () => {
    hold("pack", "HTTPS://Play.Alpha.Example:8443/");
    await open(manifest([], { loader: "vanilla" }));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Alpha pack");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("refuses a browse server whose vanilla loadout id another server's entry already has", async () => {
    // The vanilla id drops the scheme, so two servers on one host and port share it.
    const server = directoryEntry("beta", { publicUrl: "https://127.0.0.1:8080", mcVersion: "1.20.1" });
    hold(vanillaLoadoutId(server), "http://127.0.0.1:8080");
    const request = installAndPlay(server, {
      loadoutId: vanillaLoadoutId(server),
      name: "beta",
      summary: null,
      loader: "vanilla",
      mcVersion: "1.20.1",
      launchable: true,
      shared: true,
    });
    expect(request).not.toBeNull();
    render(<ConfirmScreen loadoutId={request!.loadoutId} vantorOrigin={request!.vantorOrigin} onInstall={vi.fn()} onCancel={vi.fn()} />);
    expect(screen.getByRole("alert").textContent).toBe(
      "This loadout belongs to http://127.0.0.1:8080. Remove it from your library to install it from https://127.0.0.1:8080.",
    );
  });
});
