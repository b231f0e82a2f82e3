// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { LoadoutManifest } from "../loadout/loadoutManifest";
import { loadoutManifest } from "../loadout/testing/manifests";
import type { LibraryEntry } from "../shell/libraryStore";
import { defaultSettings } from "../shell/settingsStore";
import { noteHostAnswered } from "../shell/networkFailure";
import { loadInShell } from "../shell/testing/loadInShell";
import { deferred } from "../shell/testing/recordingShell";
import type { GameSessionPorts } from "./GameSessionView";
import type { GameHandle } from "./gameLauncher";
import type { LaunchFlowPorts } from "./launchFlow";
import type { LaunchPortsConfig } from "./launchPorts";
import { LaunchErrorView } from "./LaunchErrorView";
import type { LaunchProgress } from "./launchProgress";
import type { LaunchOptions } from "./installAndLaunch";
import { LaunchingScreen } from "./LaunchingScreen";
import { createLaunchRuns } from "./launchRuns";
import { fakeFrames } from "./testing/fakeFrames";

const MiB = 1_048_576;
const manifest = loadoutManifest({ serverAddress: "mc.example.org" });

/** The screen over scripted ports; each pipeline run waits until the test lets it finish. */
function scriptedScreen() {
  const frames = fakeFrames();
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.clock.request(() => callback(0)));
  vi.stubGlobal("cancelAnimationFrame", (handle: number) => frames.clock.cancel(handle));
  const manifestRead = deferred<LoadoutManifest>();
  const library = new Map<string, LibraryEntry>();
  const runs: { config: LaunchPortsConfig; options?: LaunchOptions; finish: ReturnType<typeof deferred<GameHandle>> }[] = [];
  const exits: ReturnType<typeof deferred<number>>[] = [];
  const ports: Partial<LaunchFlowPorts> = {
    desktop: () => true,
    acquireIdentity: async () => ({ uuid: "u", username: "Steve", accessToken: "t" }),
    fetchManifest: () => manifestRead.promise,
    sessionToken: async () => null,
    settings: () => defaultSettings,
    checkCompatibility: async () => ({ results: [], replacements: [], dependencies: [], blockers: [] }),
    launcherTarget: async () => ({ os: "linux", arch: "x64" }),
    invoke: (async (cmd: string) => (cmd === "instance_dir" ? "/i" : null)) as LaunchFlowPorts["invoke"],
    createLaunchPorts: (config) => {
      runs.push({ config, finish: deferred<GameHandle>() });
      return { files: {} } as never;
    },
    runInstallAndLaunch: (_target, _ports, options) => {
      const run = runs[runs.length - 1]!;
      run.options = options;
      return run.finish.promise;
    },
    // The library as the runs write it: one entry per loadout id.
    libraryEntry: (loadoutId) => library.get(loadoutId),
    recordLaunch: (entry) => library.set(entry.loadoutId, { ...entry, lastPlayedAt: 1 }),
  };
  const sessionPorts: GameSessionPorts = {
    readTail: async () => [],
    followLog: () => () => {},
    copyText: async () => {},
    frames: frames.clock,
  };
  const game = (id: number): GameHandle => {
    const exit = deferred<number>();
    exits.push(exit);
    return { id, pid: 1, wait: () => exit.promise, kill: async () => {} };
  };
  const backs: number[] = [];
  const signIns: number[] = [];
  const onBack = () => backs.push(1);
  const onNeedSignIn = () => signIns.push(1);
  const registry = createLaunchRuns();
  const screenOf = (vantorOrigin = "https://play.example.org") => (
    <LaunchingScreen
      loadoutId="survival"
      vantorOrigin={vantorOrigin}
      onBack={onBack}
      onNeedSignIn={onNeedSignIn}
      ports={ports}
      sessionPorts={sessionPorts}
      runs={registry}
    />
  );
  let shown = render(screenOf());
  return {
    registry,
    /** The player left the screen and comes back to it by another Play (of another server's loadout of that id). */
    reopen: async (vantorOrigin?: string) => {
      shown.unmount();
      shown = render(screenOf(vantorOrigin));
      await act(async () => {});
    },
    frames,
    runs,
    exits,
    backs,
    game,
    manifestRead,
    report: (progress: LaunchProgress) => runs[runs.length - 1]!.config.onProgress(progress),
    frame: () => act(() => frames.frame()),
    settle: () => act(async () => {}),
  };
}

const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;
const steps = () =>
  [...document.querySelectorAll(".lstep")].map((step) => [
    step.querySelector(".lstep-label")?.textContent,
    step.className.replace("lstep ", ""),
    step.querySelector(".lstep-ico svg")?.getAttribute("data-icon") ?? null,
  ]);

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("LaunchingScreen progress", () => {
  it("shows the five steps, the download bar and its detail line, repainting once per frame", async () => {
    const view = scriptedScreen();
    await view.settle();
    expect(text(".fl-eyebrow")).toBe("Launching");
    expect(text(".launch-title")).toBe("Getting things ready");
    expect(text(".launch-sub")).toBe("Resolving this loadout…");
    expect(document.querySelector(".launch-beam")).not.toBeNull();
    expect(text(".launch-tip")).toBe(
      " First launch downloads the client, mods, and (if needed) a Java runtime. Forge and NeoForge also prepare their loader profile once. Next time it’s instant.",
    );

    await act(async () => view.manifestRead.resolve(manifest));
    expect(text(".launch-title")).toBe("Survival");
    expect(text(".launch-sub")).toBe("Setting up your client so you can play.");
    expect(steps()).toEqual([
      ["Preparing", "is-active", "spinner"],
      ["Downloading files", "is-pending", null],
      ["Java runtime", "is-pending", null],
      ["Mod loader", "is-pending", null],
      ["Starting the game", "is-pending", null],
    ]);

    view.report({ phase: "resolve", completedBytes: 0, totalBytes: 0 });
    view.report({ phase: "download", completedBytes: 0, totalBytes: 301 * MiB, detail: "client.jar" });
    view.report({ phase: "download", completedBytes: 12.5 * MiB, totalBytes: 301 * MiB, detail: "libraries/org/lwjgl.jar" });
    expect(view.frames.requested()).toBe(1);
    expect(steps()[1]?.[1]).toBe("is-pending");
    await view.frame();
    expect(steps().slice(0, 2)).toEqual([
      ["Preparing", "is-done", "check"],
      ["Downloading files", "is-active", "spinner"],
    ]);
    expect(document.querySelector<HTMLElement>(".lstep.is-active .bar > i")?.style.width).toBe("4%");
    expect(text(".lstep-meta")).toBe("Libraries · 13 MB / 301 MB · 4%");

    view.report({ phase: "java", completedBytes: 301 * MiB, totalBytes: 301 * MiB });
    await view.frame();
    expect(steps().slice(0, 3)).toEqual([
      ["Preparing", "is-done", "check"],
      ["Downloading files", "is-done", "check"],
      ["Java runtime", "is-active", "spinner"],
    ]);
    expect(document.querySelector(".lstep.is-active .bar")?.className).toBe("bar thin indeterminate");
    expect(document.querySelector(".lstep-meta")).toBeNull();
  });

  it("turns into the session view when the game runs; Try again after a crash is a whole new run", async () => {
    const view = scriptedScreen();
    await act(async () => view.manifestRead.resolve(manifest));
    view.report({ phase: "spawn", completedBytes: 0, totalBytes: 0 });
    await act(async () => view.runs[0]!.finish.resolve(view.game(0)));
    // The pending repaint of the last report is dropped: the session view stays.
    await view.frame();
    expect(text(".fl-eyebrow")).toBe("Now playing");
    expect(text(".launch-title")).toBe("Survival");
    expect(text(".session-status")).toBe("Minecraft is running in its own window and connects you to Survival automatically.");

    await act(async () => view.exits[0]!.resolve(1));
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await view.settle();
    expect(view.runs).toHaveLength(2);
    expect(document.querySelector("[data-launch-view]")?.getAttribute("data-launch-view")).toBe("progress");
  });

  it("Cancel cancels the run under way and leaves at once", async () => {
    const view = scriptedScreen();
    await act(async () => view.manifestRead.resolve(manifest));
    expect(view.runs[0]!.options?.signal?.aborted).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(view.backs).toEqual([1]);
    expect(view.runs[0]!.options?.signal?.aborted).toBe(true);
    expect(view.registry.snapshot().has("survival")).toBe(false);
    // The next Play is a new run.
    await view.reopen();
    expect(view.runs).toHaveLength(2);
  });

  it("a Play while the loadout installs shows that run, and a Play while its game runs shows that game", async () => {
    const view = scriptedScreen();
    await act(async () => view.manifestRead.resolve(manifest));
    view.report({ phase: "download", completedBytes: 1 * MiB, totalBytes: 4 * MiB, detail: "client.jar" });
    await view.frame();
    await view.reopen();
    expect(view.runs).toHaveLength(1);
    expect(text(".launch-title")).toBe("Survival");
    expect(text(".lstep-meta")).toBe("Minecraft client · 1.0 MB / 4.0 MB · 25%");

    await act(async () => view.runs[0]!.finish.resolve(view.game(9)));
    await view.reopen();
    expect(view.runs).toHaveLength(1);
    expect(document.querySelector("[data-launch-view]")?.getAttribute("data-launch-view")).toBe("session");
    expect(text(".fl-eyebrow")).toBe("Now playing");
    expect(text(".launch-title")).toBe("Survival");

    // Once the game has ended, a Play starts it again.
    await act(async () => view.exits[0]!.resolve(0));
    await view.reopen();
    expect(view.runs).toHaveLength(2);
  });
});

describe("LaunchingScreen for another server's loadout of the same id", () => {
  const refusal = "This loadout belongs to play.example.org. Remove it from your library to install it from other.example.org.";
  const buttons = () => [...document.querySelectorAll(".launch-actions button")].map((b) => b.textContent);

  it.each<[string, (view: ReturnType<typeof scriptedScreen>) => Promise<void>]>([
    ["while the first server's install runs", async () => {}],
    ["while its game runs", async (view) => act(async () => view.runs[0]!.finish.resolve(view.game(4)))],
    [
      "after its game crashed",
      async (view) => {
        await act(async () => view.runs[0]!.finish.resolve(view.game(4)));
        await act(async () => view.exits[0]!.resolve(1));
      },
    ],
  ])("%s: neither joins nor starts a run, and offers no Try again", async (_name, stage) => {
    const view = scriptedScreen();
    await act(async () => view.manifestRead.resolve(manifest));
    await stage(view);
    await view.reopen("https://other.example.org");
    expect(text(".launch-message")).toBe(refusal);
    expect(buttons()).toEqual(["Back to library"]);
    expect(view.runs).toHaveLength(1);
  });

  it("a failure of the first server's run leaves the refusal, with no Try again to start one of its own", async () => {
    const view = scriptedScreen();
    await act(async () => view.manifestRead.resolve(manifest));
    await view.reopen("https://other.example.org");
    await act(async () => view.runs[0]!.finish.reject("instance_fetch failed"));
    expect(text(".launch-message")).toBe(refusal);
    expect(buttons()).toEqual(["Back to library"]);
    // A Play of its own server's starts it again, for that server.
    await view.reopen();
    expect(view.runs.map((run) => run.config.vantorOrigin)).toEqual(["https://play.example.org", "https://play.example.org"]);
  });
});

describe("LaunchingScreen errors", () => {
  it("a failed run offers Try again, which runs again, and Back to library", async () => {
    const view = scriptedScreen();
    await act(async () => view.manifestRead.resolve(manifest));
    await act(async () => view.runs[0]!.finish.reject("instance_fetch failed"));
    expect(text(".fl-eyebrow")).toBe("Launch failed");
    expect(text(".launch-title")).toBe("Couldn’t start the game");
    // The native text is the cause under the panel's own sentence, not in place of it.
    expect(text(".launch-message .failure-lead")).toBe("The launch failed.");
    expect(text(".launch-message .failure-detail")).toBe("instance_fetch failed");
    expect(document.querySelector(".launch-vantor")?.className).toBe("launch-vantor is-error");
    expect(document.querySelector(".launch-beam")).toBeNull();
    expect([...document.querySelectorAll(".launch-actions button")].map((b) => b.textContent)).toEqual(["Try again", "Back to library"]);

    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await view.settle();
    expect(view.runs).toHaveLength(2);
    expect(text(".launch-title")).toBe("Survival");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(view.backs).toEqual([1]);
  });

  it.each([
    ["no origin", "survival", ""],
    ["no loadout id", "", "https://play.example.org"],
    ["neither", null, null],
  ])("%s: only Back to library", (_name, loadoutId, vantorOrigin) => {
    const backs: number[] = [];
    render(<LaunchingScreen loadoutId={loadoutId} vantorOrigin={vantorOrigin} onBack={() => backs.push(1)} onNeedSignIn={() => {}} />);
    expect(text(".launch-message")).toBe("This server has no Vantor link to launch from. Open it on the web to install.");
    expect([...document.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["Back to library"]);
    fireEvent.click(screen.getByRole("button", { name: "Back to library" }));
    expect(backs).toEqual([1]);
  });

  it("outside the desktop app", async () => {
    render(<LaunchingScreen loadoutId="a" vantorOrigin="https://a.example" onBack={() => {}} onNeedSignIn={() => {}} ports={{ desktop: () => false }} />);
    await act(async () => {});
    expect(text(".launch-message")).toBe("Launching is only available in the desktop app.");
    expect([...document.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["Try again", "Back to library"]);
  });
});

describe("LaunchErrorView", () => {
  const refused = (url: string) => `error sending request for url (${url}): Failed to connect to 127.0.0.1 port 443 after 3 ms: Couldn't connect to server`;
  const mojang = "error sending request for url (https://piston-meta.mojang.com/mc/game/version_manifest_v2.json): Failed to connect to piston-meta.mojang.com port 443 after 3 ms: Couldn't connect to server";
  const manifestGone = "Loadout manifest responded 404.";
  const untrusted = 'Untrusted or invalid loadout manifest: "sodium" download URL is not a host launchers accept.';
  const server = "https://play.example.org";
  afterEach(() => loadInShell());

  it.each<{ name: string; message: string; detail?: string; answered?: string; lead: string; shownDetail: string | null; buttons: string[] }>([
    { name: "a page failure", message: "GET https://x.example/a.jar responded 404", lead: "GET https://x.example/a.jar responded 404", shownDetail: null, buttons: ["Try again", "Back to library"] },
    {
      name: "a native refusal",
      message: "The launch failed.",
      detail: "java_ensure: no Java 17 runtime for this system",
      lead: "The launch failed.",
      shownDetail: "java_ensure: no Java 17 runtime for this system",
      buttons: ["Try again", "Back to library"],
    },
    {
      name: "an unreachable service",
      message: "The launch failed.",
      detail: mojang,
      lead: "Vantor couldn't reach piston-meta.mojang.com. Check your internet connection and try again.",
      shownDetail: mojang,
      buttons: ["Try again", "Back to library"],
    },
    {
      name: "the server's own service unreachable, nothing else heard from",
      message: refused(`${server}/i/survival/manifest.json`),
      lead: "Vantor couldn't reach play.example.org. Check your internet connection and try again.",
      shownDetail: refused(`${server}/i/survival/manifest.json`),
      buttons: ["Try again", "Back to library"],
    },
    {
      name: "the server's own service unreachable after another host answered",
      message: refused(`${server}/i/survival/manifest.json`),
      answered: "https://meridia.gg/api/directory",
      lead: "The server at play.example.org seems to be down: Vantor reached other services, so your connection works. Try again later, or ask the server's owner.",
      shownDetail: refused(`${server}/i/survival/manifest.json`),
      buttons: ["Try again", "Back to library"],
    },
    {
      name: "another service unreachable after the server answered",
      message: "The launch failed.",
      detail: mojang,
      answered: `${server}/i/survival/manifest.json`,
      lead: "The service at piston-meta.mojang.com is not answering: Vantor reached other services, so your connection works. Try again later.",
      shownDetail: mojang,
      buttons: ["Try again", "Back to library"],
    },
    {
      name: "a missing loadout",
      message: manifestGone,
      lead: "This server no longer offers this loadout. Ask the server's owner for a new link, or go back to the library.",
      shownDetail: manifestGone,
      buttons: ["Back to library"],
    },
    {
      name: "a refused mod host",
      message: untrusted,
      lead: "This loadout downloads mods from a host Vantor doesn't trust, so it can't be installed. Ask the server's owner to publish its mods on Modrinth or CurseForge, or go back to the library.",
      shownDetail: untrusted,
      buttons: ["Back to library"],
    },
  ])("$name: what to do first, the raw text under it", ({ message, detail, answered, lead, shownDetail, buttons }) => {
    loadInShell();
    if (answered) noteHostAnswered(answered);
    render(<LaunchErrorView message={message} detail={detail} serverOrigin={server} onBack={() => {}} onRetry={() => {}} />);
    const box = document.querySelector(".launch-message")!;
    expect(box.firstElementChild?.className).toBe("failure-lead");
    expect(text(".failure-lead")).toBe(lead);
    expect(document.querySelector(".failure-detail")?.textContent ?? null).toBe(shownDetail);
    expect([...document.querySelectorAll(".launch-actions button")].map((b) => b.textContent)).toEqual(buttons);
    // The way on has the keyboard.
    expect(document.activeElement?.textContent).toBe(buttons[0]);
  });
});
