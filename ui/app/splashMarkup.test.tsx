// @vitest-environment jsdom
// The splash in index.html paints before the script has loaded; the root's first render must put
// exactly the same markup in its place, or the window visibly changes as the script takes over.
import * as testing from "@testing-library/react";
import { loadInShell } from "../shell/testing/loadInShell";
import { deferred } from "../shell/testing/recordingShell";
import indexHtml from "../index.html?raw";
import type { Root } from "react-dom/client";
import { startPage } from "./startPage";

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});

afterEach(() => {
  testing.cleanup();
  document.body.innerHTML = "";
});

describe("the splash written into index.html", () => {
  it("is what the root's first render draws inside the shell, and gives way to it", async () => {
    const page = new DOMParser().parseFromString(indexHtml, "text/html");
    expect(page.querySelectorAll("script:not([src])")).toHaveLength(0);
    document.body.innerHTML = page.body.innerHTML;
    const root = document.getElementById("root")!;
    const written = root.innerHTML;
    expect(root.querySelector(".lw-win")?.getAttribute("data-screen")).toBe("splash");

    const token = deferred<boolean>();
    const shell = loadInShell({ library_read: () => null, settings_read: () => null, auth_has_token: () => token.promise });
    let started: Root | undefined;
    try {
      await testing.act(async () => {
        started = startPage();
      });
      expect(root.innerHTML).toBe(written);
      await testing.act(async () => token.resolve(false));
      expect(document.querySelectorAll(".lw-win")).toHaveLength(1);
      expect(document.querySelector(".lw-win")?.getAttribute("data-screen")).toBe("signin");
    } finally {
      // The root's own work after its first frames must not outlive the test's page.
      testing.act(() => started?.unmount());
      shell.uninstall();
    }
  });
});
