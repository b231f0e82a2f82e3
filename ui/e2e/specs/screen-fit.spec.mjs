// Errors, notices and menus that hold their text, in a browser: each screen that shows an error is
// given a 300-character unbroken one (an address, as a failed request words it) and keeps it inside
// its box and its card; a service that cannot be reached says so in a plain line; "Try again" and
// "Retry" show that they tried; the confirm screen's download size is in the accent colour; the mod
// version menu holds its longest choice; and at the window's smallest size browse keeps the room the
// globe draws its labels in, with the list beside it.
//
// Sign-in, browse offline and the launching screen need the program's bridge: pages opened with the
// query "e2e-shell" get a scripted stand-in for it that answers the start-up commands and whatever
// the test sets (a value, or {reject: text}), before the start or while the page runs. The confirm screen and the server detail screen run in
// the plain browser against the maker and Modrinth stand-ins, as in the mods spec.

import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { answerAsLinkedServer, STARTUP_ANSWERS } from "../pageStandIns.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const LIBRARY_KEY = "vantor.launcher.library.v1";
const SERVER = "https://alpha.example";
const UNBROKEN = "x".repeat(300);

/** A failed request as the native HTTP client words it, with a 300-character address path. */
const unreachable = (host, prefix = "") =>
  `${prefix}error sending request for url (https://${host}/${UNBROKEN}): Could not resolve host: ${host}`;
const reachLine = (host) => `Vantor couldn't reach ${host}. Check your internet connection and try again.`;

/** Runs in the page before its scripts; `fixed` holds the start-up answers (STARTUP_ANSWERS). */
function scriptedShell(fixed) {
  if (!new URLSearchParams(location.search).has("e2e-shell")) return;
  // Answers a test set before the page started (for the start-up commands).
  const script = { answers: JSON.parse(localStorage.getItem("vantor.e2e.answers") ?? "{}"), calls: [] };
  window.__e2eShell = script;
  window.__VANTOR_SHELL__ = {
    invoke(cmd, args) {
      script.calls.push(cmd);
      const answer = cmd in script.answers ? script.answers[cmd] : fixed[cmd];
      if (answer !== null && typeof answer === "object" && "reject" in answer) return Promise.reject(answer.reject);
      if (answer !== undefined) return Promise.resolve(answer);
      return Promise.reject(`Command ${cmd} not found`);
    },
    channel: () => 1,
    closeChannel: () => {},
  };
}

/**
 * Where the box or anything in it runs past the box, or the box past its container: an empty list
 * when all is inside. The box must also have wrapped (more than one line).
 */
function overflowOf([boxSelector, containerSelector]) {
  const box = document.querySelector(boxSelector);
  const container = box?.closest(containerSelector);
  if (!box || !container) return [`${boxSelector} in ${containerSelector} is not on the page`];
  const outer = box.getBoundingClientRect();
  const frame = container.getBoundingClientRect();
  const problems = [];
  if (outer.left < frame.left - 0.5 || outer.right > frame.right + 0.5) problems.push(`${boxSelector} runs past ${containerSelector}`);
  if (frame.right > innerWidth + 0.5) problems.push(`${containerSelector} runs past the window`);
  if (box.scrollWidth > box.clientWidth + 1) problems.push(`${boxSelector} scrolls sideways`);
  const range = document.createRange();
  range.selectNodeContents(box);
  for (const line of range.getClientRects()) {
    if (line.right > outer.right + 0.5) problems.push(`a line of ${boxSelector} ends past its box`);
  }
  if (outer.height < 40) problems.push(`${boxSelector} did not wrap (${Math.round(outer.height)} px high)`);
  return problems;
}

export default async function screenFit({ test, expect, expectEqual, page, open, screen, screenshot, standIns }) {
  await page.addInitScript(scriptedShell, STARTUP_ANSWERS);
  const fits = async (box, container) => expectEqual(await page.evaluate(overflowOf, [box, container]), [], `${box} fits`);
  const setAnswers = (answers) => page.evaluate((given) => Object.assign(window.__e2eShell.answers, given), answers);
  const focusedText = () => page.evaluate(() => document.activeElement?.textContent ?? null);

  await test("sign-in: a long unreachable error stays in its box, and Try again shows that it asked again", async () => {
    await open("?e2e-shell&os=gnome");
    await page.locator(".signin-title").waitFor();
    expectEqual(await focusedText(), "Sign in with Microsoft", "the main action has the focus");
    const failure = unreachable("login.microsoftonline.com", "request device code: ");
    await setAnswers({ auth_device_start: { reject: failure } });
    await page.keyboard.press("Enter");
    await page.locator(".dc-error").waitFor();
    // What to do first; the raw text under it.
    expectEqual((await page.locator(".dc-error").textContent()).trim(), `${reachLine("login.microsoftonline.com")}${failure}`, "error");
    await fits(".dc-error", ".flow-center");
    expectEqual(await focusedText(), "Try again", "Try again has the focus");
    await screenshot("fit-signin-error");

    await page.getByRole("button", { name: "Try again" }).click();
    expectEqual(await page.locator(".signin-title").textContent(), "Connecting to Microsoft", "the retry is seen working");
    await page.locator(".dc-error").waitFor();
    expectEqual(await page.evaluate(() => window.__e2eShell.calls.filter((cmd) => cmd === "auth_device_start").length), 2, "asked twice");
  });

  /** Opens the scripted page with these answers from its start. */
  async function openShell(answers) {
    await open("?os=gnome");
    await page.evaluate((given) => localStorage.setItem("vantor.e2e.answers", JSON.stringify(given)), answers);
    await open("?e2e-shell&os=gnome");
  }
  const signedIn = { auth_has_token: true, auth_acquire_access_token: null };

  await test("browse: an unreachable directory shows its offline state in the list, with Retry", async () => {
    const failure = unreachable("127.0.0.1");
    await openShell({ ...signedIn, "plugin:http|fetch": { reject: failure } });
    await page.keyboard.press("Control+2");
    await page.locator(".br-empty.is-offline").waitFor();
    expectEqual(
      await page.locator(".br-empty").textContent(),
      `Directory offline${reachLine("127.0.0.1")}${failure}Retry`,
      "the list's offline state",
    );
    await fits(".br-empty", ".br-side");
    await screenshot("fit-browse-offline");
    await page.locator(".br-empty").getByRole("button", { name: "Retry" }).click();
    expectEqual(await page.locator(".dir-status").textContent(), "Connecting to Meridia…", "the retry is seen working");
    await page.locator(".br-empty.is-offline").waitFor();
  });

  await test("launching: the native cause under the message, in its box, with Try again", async () => {
    const entry = { loadoutId: "lean", vantorOrigin: SERVER, name: "Alpha lean", summary: null, loader: "fabric", mcVersion: "1.20.1", lastPlayedAt: Date.now() };
    await openShell({ ...signedIn, library_read: [entry] });
    await page.locator(".lc", { hasText: "Alpha lean" }).waitFor();
    const failure = unreachable("api.minecraftservices.com");
    await setAnswers({ auth_acquire_access_token: { reject: failure } });
    await page.getByRole("button", { name: "Play Alpha lean" }).click();
    await page.locator("[data-launch-view='error']").waitFor();
    expectEqual(await page.locator(".launch-title").textContent(), "Couldn’t start the game", "title");
    expectEqual(await page.locator(".launch-message .failure-lead").textContent(), reachLine("api.minecraftservices.com"), "what to do first");
    expectEqual(await page.locator(".launch-message .failure-detail").textContent(), failure, "the cause under it");
    await fits(".launch-message", ".launch-panel");
    expectEqual(await focusedText(), "Try again", "Try again has the focus");
    await screenshot("fit-launch-error");

    await page.getByRole("button", { name: "Try again" }).click();
    expectEqual(await page.locator("[data-launch-view]").getAttribute("data-launch-view"), "progress", "the retry is seen working");
    await page.locator("[data-launch-view='error']").waitFor();
    await page.getByRole("button", { name: "Back to library" }).click();
    await page.evaluate(() => localStorage.removeItem("vantor.e2e.answers"));
  });

  // The plain browser from here on: the server's own service answered from the linked-server
  // stand-in's loadouts, the directory listing its first server there.
  const { linkedLoadouts } = await import(pathToFileURL(join(here, "../../../tests/services/linked-server.mjs")).href);
  const loadouts = linkedLoadouts();
  await standIns.start(["maker", "modrinth"]);
  let loaderOfLean = null;
  await answerAsLinkedServer(page, SERVER, loadouts, (id, loadout) => (id === "lean" && loaderOfLean ? { ...loadout, loader: loaderOfLean } : loadout));
  const base = JSON.parse((await standIns.get("maker", "/api/directory")).body.toString("utf8"));
  base.vantors[0].publicUrl = `${SERVER}/`;
  await standIns.call("maker", "PUT", "/__directory", base);

  async function openWithLibrary(entries) {
    await open("?os=gnome");
    await page.evaluate(([key, value]) => localStorage.setItem(key, value), [LIBRARY_KEY, JSON.stringify(entries)]);
    await open("?os=gnome");
  }
  const lean = { loadoutId: "lean", vantorOrigin: SERVER, name: "Alpha lean", summary: null, loader: "fabric", mcVersion: "1.20.1", lastPlayedAt: Date.now() };

  try {
    await test("confirm: the download size in the accent colour; a long failure stays in its box", async () => {
      await openWithLibrary([]);
      await page.keyboard.press("Control+2");
      await page.locator(".br-result", { hasText: "Alpha Server" }).click();
      await page.getByRole("button", { name: "Install & Play" }).click();
      await page.locator(".cf-size").waitFor();
      const [size, accent] = await page.evaluate(() => {
        const probe = document.createElement("i");
        probe.style.color = "var(--accent)";
        document.body.append(probe);
        const colours = [getComputedStyle(document.querySelector(".cf-size")).color, getComputedStyle(probe).color];
        probe.remove();
        return colours;
      });
      expectEqual(size, accent, "download size colour");

      loaderOfLean = `r${UNBROKEN}`;
      try {
      await page.keyboard.press("Escape");
      await page.keyboard.press("Control+2");
      await page.locator(".br-result", { hasText: "Alpha Server" }).click();
      await page.getByRole("button", { name: "Install & Play" }).click();
      await page.locator(".cf-failed").waitFor();
      expectEqual(await page.locator(".cf-failed .cf-text").textContent(), `Loadout manifest has an unsupported loader: ${loaderOfLean}.`, "message");
      await fits(".cf-failed", ".cf-col");
      await screenshot("fit-confirm-failed");

      // Try again with the loadout mended: its working state first, then the summary.
      loaderOfLean = null;
      await page.getByRole("button", { name: "Try again" }).click();
      expectEqual(await page.locator(".cf-failed").count(), 0, "the retry is seen working");
      await page.locator(".cf-title").waitFor();
      } finally {
        loaderOfLean = null;
      }
    });

    for (const [width, height] of [[880, 600], [1040, 720], [1400, 900]]) {
      await test(`server detail at ${width} × ${height}: the version menu holds its longest choice`, async () => {
        await page.setViewportSize({ width, height });
        try {
          await openWithLibrary([lean]);
          await page.locator(".lc", { hasText: "Alpha lean" }).click();
          const menu = page.getByRole("combobox", { name: "Version for Lithium" });
          await menu.waitFor();
          const [room, longest] = await menu.evaluate((select) => {
            const style = getComputedStyle(select);
            const context = document.createElement("canvas").getContext("2d");
            context.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
            const widths = [...select.options].map((option) => context.measureText(option.textContent).width);
            const inner = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
            return [inner, Math.max(...widths)];
          });
          expect(room >= longest, `the menu has ${room} px for a choice of ${longest} px`);
        } finally {
          await page.setViewportSize({ width: 1040, height: 720 });
        }
      });
    }

    await test("browse at the smallest window: the globe's labels have room inside its panel, the list beside it", async () => {
      await page.setViewportSize({ width: 880, height: 600 });
      try {
        await openWithLibrary([]);
        await page.keyboard.press("Control+2");
        await page.locator(".globe-canvas").waitFor();
        const [panel, canvas] = await page.evaluate(() =>
          [".bg-panel", ".globe-canvas"].map((selector) => {
            const rect = document.querySelector(selector).getBoundingClientRect();
            return { left: rect.left, right: rect.right, top: rect.top, bottom: rect.bottom };
          }),
        );
        expect(
          canvas.left >= panel.left - 1 && canvas.right <= panel.right + 1 && canvas.top >= panel.top - 1 && canvas.bottom <= panel.bottom + 1,
          `the globe draws past its panel: ${JSON.stringify({ panel, canvas })}`,
        );
        await screenshot("fit-browse-880");
        // The list is reached by scrolling, as a player would, and a row opens its preview.
        await page.locator(".br-result", { hasText: "Alpha Server" }).click();
        expectEqual(await page.locator(".bd-name").textContent(), "Alpha Server", "preview");
      } finally {
        await page.setViewportSize({ width: 1040, height: 720 });
      }
    });
  } finally {
    await page.unroute(`${SERVER}/**`);
    await standIns.call("maker", "POST", "/__reset", {});
  }
}
