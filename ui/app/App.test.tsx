// @vitest-environment jsdom
import * as testing from "@testing-library/react";
import { StrictMode } from "react";
import { afterPaint } from "../shell/afterPaint";
import { scriptedFrames } from "../shell/testing/frames";
import { loadInBrowser, loadInShell } from "../shell/testing/loadInShell";
import { deferred, type Handler, type RecordingShell } from "../shell/testing/recordingShell";
import { App, renderScreen } from "./App";
import { initialScreenState } from "./screenState";
import { shortcutFor } from "./shortcuts";
import { startPage } from "./startPage";

let shell: RecordingShell | null = null;

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "info").mockImplementation(() => {});
  // The screens' globes draw on canvases, which jsdom cannot draw on; they stay blank here.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});

afterEach(() => {
  testing.cleanup();
  vi.unstubAllGlobals();
  shell?.uninstall();
  shell = null;
  document.body.innerHTML = "";
});

/**
 * A new page life under a recording shell (or none), then the page started the way main.tsx does
 * and its first frame painted (unless `paint` is false).
 */
async function startInShell(handlers: Record<string, Handler> | null, { paint = true } = {}) {
  if (handlers) shell = loadInShell(handlers);
  else {
    loadInBrowser();
    shell = null;
  }
  document.body.innerHTML = '<div id="root"></div>';
  let root!: ReturnType<typeof startPage>;
  await testing.act(async () => {
    root = startPage();
  });
  if (paint) await testing.act(() => afterPaint());
  const win = () => document.querySelector(".lw-win")!;
  return { root, win, act: testing.act };
}

const screenOf = () => document.querySelector(".lw-win")?.getAttribute("data-screen");

describe("the page root inside the shell", () => {
  it("starts in the fixed order and shows the splash until the sign-in check answers", async () => {
    const token = deferred<boolean>();
    const { act } = await startInShell({
      library_read: () => null,
      settings_read: () => null,
      auth_has_token: () => token.promise,
      "plugin:app|version": () => "0.81.0",
      updater_supported: () => false,
      launcher_platform: () => "linux",
      "plugin:deep-link|get_current": () => null,
    });
    const first = (cmd: string) => shell!.commands().indexOf(cmd);
    const order = [
      "library_read",
      "settings_read",
      "plugin:event|listen",
      "auth_has_token",
      "plugin:http|fetch",
      "plugin:app|version",
      "updater_supported",
      "launcher_platform",
      "plugin:deep-link|get_current",
    ];
    expect(order.map(first)).toEqual(order.map((_, index) => index));
    // The keyring's prompt is followed before the sign-in check, which may bring it up; the menu
    // subscription comes last of the start-up calls (the deep-link one follows the start read).
    expect(shell!.argsOf("plugin:event|listen").map((args) => args.event).slice(0, 2)).toEqual(["keyring:unlock-prompt", "menu:preferences"]);
    expect(screenOf()).toBe("splash");
    expect(document.querySelector(".flow .flow-center .signin-mark svg")).not.toBeNull();
    expect(document.querySelector(".update-bar, .lw-sidebar")).toBeNull();

    await act(async () => token.resolve(false));
    expect(screenOf()).toBe("signin");
    // Each start-up command ran once.
    for (const cmd of order.filter((c) => c !== "plugin:event|listen")) expect(shell!.commands().filter((c) => c === cmd)).toHaveLength(1);
  });

  it("asks only for the sign-in check before the first frame, then the rest in their order", async () => {
    const frames = scriptedFrames();
    const token = deferred<boolean>();
    await startInShell(
      {
        auth_has_token: () => token.promise,
        "plugin:app|version": () => "0.81.0",
        updater_supported: () => true,
        launcher_platform: () => "linux",
        "plugin:deep-link|get_current": () => null,
      },
      { paint: false },
    );
    expect(shell!.commands()).toEqual(["library_read", "settings_read", "plugin:event|listen", "auth_has_token"]);
    expect(screenOf()).toBe("splash");

    await testing.act(() => frames.paint());
    const later = shell!.commands().slice(4);
    const order = ["plugin:http|fetch", "plugin:app|version", "updater_supported", "launcher_platform", "plugin:deep-link|get_current"];
    expect(order.map((cmd) => later.indexOf(cmd))).toEqual(order.map((_, index) => index));
    expect(shell!.listenerCount("menu:preferences")).toBe(1);
    // A second frame starts nothing again.
    await testing.act(() => frames.paint());
    await testing.act(async () => token.resolve(true));
    for (const cmd of order.slice(1)) expect([cmd, shell!.commands().filter((c) => c === cmd).length]).toEqual([cmd, 1]);
    expect(screenOf()).toBe("library");
  });

  it("a stored token restores the session without waiting and shows the library", async () => {
    const { act } = await startInShell({ auth_has_token: () => true });
    await act(async () => {});
    expect(screenOf()).toBe("library");
    expect(document.querySelector(".lw-sidebar .navitem.on")?.textContent).toBe("Servers");
  });

  it.each([
    ["a rejected check counts as not signed in", () => Promise.reject("keyring unavailable")],
    ["false", () => false],
  ])("sign-in check: %s", async (_name, answer) => {
    const { act } = await startInShell({ auth_has_token: answer });
    await act(async () => {});
    expect(screenOf()).toBe("signin");
  });

  it("deep links and the menu's Settings… navigate; unmounting ends both subscriptions", async () => {
    const { act, root } = await startInShell({
      auth_has_token: () => true,
      "plugin:deep-link|get_current": () => ["vantor://play/start?host=https://mc.example"],
    });
    await act(async () => {});
    expect(screenOf()).toBe("confirm");
    await act(async () => shell!.emit("menu:preferences", null));
    expect(screenOf()).toBe("settings");
    await act(async () => shell!.emit("deep-link://new-url", ["vantor://play/other"]));
    expect(screenOf()).toBe("confirm");
    await act(async () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(screenOf()).toBe("library");
    expect(shell!.listenerCount("menu:preferences")).toBe(1);
    expect(shell!.listenerCount("deep-link://new-url")).toBe(1);
    await act(async () => root.unmount());
    await act(async () => new Promise((resolve) => setTimeout(resolve, 5)));
    expect(shell!.listenerCount("menu:preferences")).toBe(0);
    expect(shell!.listenerCount("deep-link://new-url")).toBe(0);
  });

  it("under the development double mount every start-up effect still runs once", async () => {
    shell = loadInShell({ auth_has_token: () => true, updater_supported: () => true });
    await testing.act(async () => {
      testing.render(
        <StrictMode>
          <App />
        </StrictMode>,
      );
    });
    await testing.act(() => afterPaint());
    const count = (cmd: string) => shell!.commands().filter((c) => c === cmd).length;
    for (const cmd of ["auth_has_token", "plugin:app|version", "updater_supported", "plugin:updater|check", "launcher_platform", "plugin:deep-link|get_current"]) {
      expect([cmd, count(cmd)]).toEqual([cmd, 1]);
    }
    expect(shell!.listenerCount("menu:preferences")).toBe(1);
    expect(screenOf()).toBe("library");
  });
});

describe("the page root in a plain browser", () => {
  it("is ready at once with the library, the sidebar and no banner, and calls no command", async () => {
    await startInShell(null);
    expect(screenOf()).toBe("library");
    expect(document.querySelector(".lw-win")?.className).toMatch(/^lw-win os-(mac|win|gnome)$/);
    expect(document.querySelector(".lw-sidebar")).not.toBeNull();
    expect(document.querySelector(".update-bar")).toBeNull();
  });

  it.each<[string, boolean, string, string, boolean]>([
    ["Control+1 on browse opens the library", true, "Control+1", "library", true],
    ["Control+Alt+1 does nothing", true, "Control+Alt+1", "browse", false],
    ["Control+2 opens browse", false, "Control+2", "browse", true],
    ["Control+comma opens settings", false, "Control+,", "settings", true],
    ["Escape on the library does nothing", false, "Escape", "library", false],
    ["Command+2 does nothing outside the mac look", false, "Meta+2", "library", false],
  ])("keyboard (gnome look): %s", async (_name, fromBrowse, chord, expected, prevented) => {
    const { act } = await startInShell(null);
    if (fromBrowse) testing.fireEvent.click(testing.screen.getByRole("button", { name: "Browse" }));
    const parts = chord.split("+");
    const key = parts.pop()!;
    const event = new KeyboardEvent("keydown", {
      key,
      ctrlKey: parts.includes("Control"),
      altKey: parts.includes("Alt"),
      metaKey: parts.includes("Meta"),
      cancelable: true,
    });
    await act(async () => window.dispatchEvent(event));
    expect(screenOf()).toBe(expected);
    expect(event.defaultPrevented).toBe(prevented);
  });

  it("throws when the mount element is missing", () => {
    loadInBrowser();
    document.body.innerHTML = "";
    expect(() => startPage()).toThrow(new Error("Launcher root element #root not found"));
  });
});

describe("shortcutFor", () => {
  const key = (k: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey", boolean>> = {}) => ({
    key: k,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    ...mods,
  });

  it.each([
    ["Escape on confirm", key("Escape"), "confirm", "gnome", "back-to-library", false],
    ["Escape on launching", key("Escape"), "launching", "mac", "back-to-library", false],
    ["Escape on library", key("Escape"), "library", "gnome", null, false],
    ["Control+1 on browse", key("1", { ctrlKey: true }), "browse", "gnome", "open-library", true],
    ["Control+2 on server", key("2", { ctrlKey: true }), "server", "win", "open-browse", true],
    ["Control+, on library", key(",", { ctrlKey: true }), "library", "win", "open-settings", true],
    ["Control+Alt+1", key("1", { ctrlKey: true, altKey: true }), "browse", "gnome", null, false],
    ["Control+1 on confirm", key("1", { ctrlKey: true }), "confirm", "gnome", null, false],
    ["Control+1 on sign-in", key("1", { ctrlKey: true }), "signin", "gnome", null, false],
    ["Control+Meta+1 (gnome)", key("1", { ctrlKey: true, metaKey: true }), "browse", "gnome", null, false],
    ["mac: Command+2", key("2", { metaKey: true }), "library", "mac", "open-browse", true],
    ["mac: Control+2", key("2", { ctrlKey: true }), "library", "mac", null, false],
    ["mac: Command+Control+2", key("2", { metaKey: true, ctrlKey: true }), "library", "mac", null, false],
    ["Control+3", key("3", { ctrlKey: true }), "library", "gnome", null, false],
    ["Escape on settings", key("Escape"), "settings", "gnome", "back-to-library", false],
    ["Escape on browse (its own)", key("Escape"), "browse", "gnome", null, false],
  ] as const)("%s", (_name, event, screen, style, type, prevent) => {
    const shortcut = shortcutFor(event, screen, style);
    expect(shortcut?.action.type ?? null).toBe(type);
    expect(shortcut?.preventDefault ?? false).toBe(prevent);
  });

  // Settings' own fields and menus take Escape first.
  it.each([
    ["a text field", "<input type='text'>", "input", "library"],
    ["an open menu", "<div role='menu'><button>Bundled</button></div>", "button", "library"],
    ["a menu's trigger", "<button aria-haspopup='menu'>Java</button>", "button", "library"],
    ["a plain button", "<button>Check for updates</button>", "button", "back-to-library"],
  ])("Escape on settings from %s", (_name, markup, selector, expected) => {
    document.body.innerHTML = markup;
    const target = document.querySelector(selector);
    const shortcut = shortcutFor({ ...key("Escape"), target }, "settings", "gnome");
    expect(shortcut?.action.type ?? "library").toBe(expected);
  });

  it("an Escape a dialog already took is not taken again", () => {
    const shortcut = shortcutFor({ ...key("Escape"), defaultPrevented: true }, "settings", "gnome");
    expect(shortcut).toBeNull();
  });
});

describe("renderScreen", () => {
  it("the server screen of a loadout that has just left the library shows the library", () => {
    const context = {
      navigate: () => {},
      signedIn: () => {},
      backToLibrary: () => {},
      sessionExpired: () => {},
      signOut: () => {},
      dispatch: () => {},
      directory: { vantors: [], nodes: [], source: "live" as const, error: null, retry: () => {} },
      library: [],
      updater: {
        state: { kind: "idle" as const },
        version: null,
        supported: false,
        check: async () => {},
        install: async () => {},
        restart: () => {},
      },
    };
    const state = { ...initialScreenState(""), screen: "server" as const, activeLoadoutId: "gone", activeVantorOrigin: "https://a" };
    const view = testing.render(<>{renderScreen(state, context)}</>);
    expect(view.container.querySelector(".page-head h1")?.textContent).toBe("Servers");
    expect(view.container.querySelector(".navitem.on")?.textContent).toBe("Servers");
    view.unmount();
  });
});
