// The server detail screen, the add-mods dialog and the confirm screen in a plain browser, against
// the Modrinth stand-in: a library entry's loadout with its compatibility states, the dialog driven
// by the keyboard alone, and browse's Install & Play leading to the confirm screen. The server
// itself is answered here from the linked-server stand-in's loadouts (outside the shell the page
// fetches manifests without a session).

import { pathToFileURL } from "node:url";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { answerAsLinkedServer } from "../pageStandIns.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const LIBRARY_KEY = "vantor.launcher.library.v1";
const SERVER = "https://alpha.example";
const HOUR = 3_600_000;

export default async function mods({ test, expect, expectEqual, page, open, screen, box, screenshot, standIns }) {
  const { linkedLoadouts } = await import(pathToFileURL(join(here, "../../../tests/services/linked-server.mjs")).href);
  const loadouts = linkedLoadouts();
  await standIns.start(["maker", "modrinth"]);
  const maker = standIns.address("maker");

  // The server's own service: its manifests and its play lookup (the lean loadout). A loadout id
  // in `broken` is answered with a manifest of another loader (a failed status would also be
  // logged by the browser itself).
  const broken = new Set();
  await answerAsLinkedServer(page, SERVER, loadouts, (id, loadout) => (broken.has(id) ? { ...loadout, loader: "rift" } : loadout));

  const texts = (selector) => page.locator(selector).evaluateAll((elements) => elements.map((element) => element.textContent));
  const stored = () => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "null"), LIBRARY_KEY);

  async function openWithLibrary(entries) {
    await open("?os=gnome");
    await page.evaluate(([key, value]) => localStorage.setItem(key, value), [LIBRARY_KEY, JSON.stringify(entries)]);
    await open("?os=gnome");
  }

  async function directoryWithAlphaHere() {
    const base = await standIns.get("maker", "/api/directory");
    const directory = JSON.parse(base.body.toString("utf8"));
    directory.vantors[0].publicUrl = `${SERVER}/`;
    await standIns.call("maker", "PUT", "/__directory", directory);
  }

  const leanEntry = () => ({
    loadoutId: "lean",
    vantorOrigin: SERVER,
    name: "Alpha lean",
    summary: "Lithium on Fabric 1.20.1",
    loader: "fabric",
    mcVersion: "1.20.1",
    installedHash: "alpha-lean-0",
    lastPlayedAt: Date.now() - 2 * HOUR,
  });

  try {
    await test("server detail: hero, stats, the loadout's states and the browser's manage area", async () => {
      await directoryWithAlphaHere();
      await openWithLibrary([leanEntry()]);
      await page.locator(".lc", { hasText: "Alpha lean" }).click();
      expectEqual(await screen(), "server", "screen");
      expectEqual(await page.locator(".sd-name").textContent(), "Alpha lean", "heading");
      expectEqual(await page.locator(".sd-host").textContent(), "alpha.example", "host");
      expectEqual(await texts(".sd-chips > *"), ["Fabric", "1.20.1", "12 / 40 online"], "chips");
      await page.locator(".sd-section .modrow-status").first().waitFor();
      // Outside the shell there is nothing on disk to show, reinstall or open.
      expectEqual(await texts(".sd-stat-label"), ["Last played", "Players", "Region", "Address"], "stats");
      expectEqual(await texts(".sd-stat-value"), ["2 hours ago", "12 / 40", "Europe", "127.0.0.1"], "stat values");
      expectEqual(await texts(".sd-actions .btn"), ["Uninstall"], "manage area");
      expectEqual(await page.locator(".sd-update b").textContent(), "Update available", "the loadout changed since the install");
      expectEqual(await texts(".sd-section .modrow-name"), ["Lithium"], "loadout rows");
      expectEqual(await texts(".sd-section .modrow-status"), ["Compatible"], "status");
      const menu = page.getByRole("combobox", { name: "Version for Lithium" });
      expectEqual(
        await menu.locator("option").evaluateAll((options) => options.map((option) => option.textContent)),
        ["Automatic · compatible", "Loadout · mc1.20.1-0.11.2", "mc1.20.1-0.11.2"],
        "version options",
      );
      expectEqual(await page.locator(".sd-empty p").textContent(), "Bring your own client mods — shaders, minimaps, tweaks — on top of this server's pack.", "empty add-ons");
      const hero = await box(".sd-hero .srv");
      expectEqual([hero.width, hero.height], [74, 74], "tile size");
      await screenshot("server-detail");
    });

    await test("add-mods dialog: typing, arrows, Enter and Escape alone", async () => {
      await openWithLibrary([leanEntry()]);
      await page.locator(".lc", { hasText: "Alpha lean" }).click();
      await page.locator(".sd-section .modrow-status").first().waitFor();
      await page.locator(".sd-section-head").getByRole("button", { name: "Add mods" }).click();
      const dialog = page.getByRole("dialog", { name: "Add client mods" });
      await dialog.waitFor();
      expectEqual(await dialog.locator(".modsearch-head p").textContent(), "For Alpha lean · Fabric 1.20.1. They install next time you play.", "subtitle");
      expect(await page.evaluate(() => document.activeElement?.matches(".modsearch-field input")), "the field has the focus");
      expectEqual(await texts(".modsearch-hint .modsearch-chip"), ["Sodium", "Shaders", "Minimap", "Performance", "Sound"], "suggestions");

      await page.keyboard.type("optim");
      await dialog.locator(".modsearch-row").first().waitFor();
      expectEqual(await texts(".modsearch-row-name"), ["Sodium", "Lithium"], "hits");
      expectEqual(await texts(".modsearch-foot > *"), ["2 results", "Results from Modrinth"], "footer");
      // Lithium is in the loadout already.
      expectEqual(await texts(".modsearch-row .modsearch-added"), ["Added"], "already added");
      expectEqual(await texts(".modsearch-row .modsearch-stat"), ["58M", "26M"], "downloads");
      await screenshot("add-mods-results");

      await page.keyboard.press("ArrowDown");
      expectEqual(await page.evaluate(() => document.activeElement?.getAttribute("title")), "Add Sodium", "the arrow reaches the first add button");
      await page.keyboard.press("ArrowUp");
      expect(await page.evaluate(() => document.activeElement?.matches(".modsearch-field input")), "the arrow goes back to the field");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Enter");
      await dialog.locator(".modsearch-note").waitFor();
      expectEqual(await dialog.locator(".modsearch-note").textContent(), "Also added Fabric API — required by Sodium.", "note");
      expectEqual(await texts(".modsearch-row .modsearch-added"), ["Added", "Added"], "both added");
      expect(await page.evaluate(() => document.activeElement?.matches(".modsearch-field input")), "the focus is back in the field");
      await page.keyboard.press("Escape");
      expectEqual(await page.locator(".modsearch").count(), 0, "Escape closes the dialog");
      expectEqual(await screen(), "server", "and only the dialog");

      expectEqual(await texts(".sd-section:last-of-type .modrow-name"), ["Sodium", "Fabric API"], "add-ons");
      const [entry] = await stored();
      expectEqual(entry.extraMods.map((mod) => [mod.slug, mod.versionId]), [["sodium", "b4hTi3mo"], ["fabric-api", "YblXart4"]], "stored add-ons");
      await page.getByRole("button", { name: "Remove Fabric API" }).click();
      expectEqual(await texts(".sd-section:last-of-type .modrow-name"), ["Sodium"], "after removing one");
      expectEqual((await stored())[0].extraMods.length, 1, "stored after removing");

      // Uninstall outside the shell forgets the entry.
      await page.getByRole("button", { name: "Uninstall", exact: true }).click();
      expectEqual(await page.locator(".sd-confirm b").textContent(), "Remove Alpha lean?", "inline confirmation");
      await page.keyboard.press("Escape");
      expectEqual(await page.locator(".sd-confirm").count(), 0, "Escape closes the confirmation");
      await page.getByRole("button", { name: "Uninstall", exact: true }).click();
      await page.getByRole("button", { name: "Remove", exact: true }).click();
      expectEqual(await screen(), "library", "back in the library");
      expectEqual(await stored(), [], "the entry is gone");
    });

    await test("confirm: browse's Install & Play resolves the loadout and checks it", async () => {
      await directoryWithAlphaHere();
      await openWithLibrary([]);
      await page.keyboard.press("Control+2");
      await page.locator(".br-result", { hasText: "Alpha Server" }).click();
      await page.getByRole("button", { name: "Install & Play" }).click();
      expectEqual(await screen(), "confirm", "screen");
      await page.locator(".cf-title").waitFor();
      expectEqual(await page.locator(".cf-title").textContent(), "Alpha lean", "heading");
      expectEqual(await page.locator(".fl-eyebrow").textContent(), "Joining via Vantor", "eyebrow");
      const install = page.locator(".cf-actions .btn-primary");
      await page.waitForFunction(() => document.querySelector(".cf-actions .btn-primary")?.disabled === false);
      expectEqual(await install.textContent(), "Install & Play", "button");
      expectEqual(await texts(".cf-row dt"), ["Minecraft client", "Mod loader", "Mods", "Download size", "Install to"], "summary labels");
      expectEqual(await page.locator(".cf-row", { hasText: "Mod loader" }).locator("dd").textContent(), "Fabric 0.15.11", "loader");
      expectEqual(await page.locator(".cf-row", { hasText: "Install to" }).locator("dd").textContent(), "Vantor data folder", "install to");
      await page.getByRole("button", { name: "1", exact: true }).click();
      expectEqual(await texts(".cf-mods .modrow-name"), ["Lithium"], "the open mod list");
      expectEqual(await page.locator(".cf-mods .modrow-switch, .cf-mods select").count(), 0, "no switches, no version choice");
      const title = await page.locator(".cf-title").evaluate((el) => getComputedStyle(el).fontSize);
      expectEqual(title, "40px", "heading size");
      await screenshot("confirm");
      await page.keyboard.press("Escape");
      expectEqual(await screen(), "library", "Escape leaves for the library");
    });

    await test("confirm: a loadout that cannot be loaded offers Try again and Cancel", async () => {
      broken.add("lean");
      try {
        await directoryWithAlphaHere();
        await openWithLibrary([]);
        await page.keyboard.press("Control+2");
        await page.locator(".br-result", { hasText: "Alpha Server" }).click();
        await page.getByRole("button", { name: "Install & Play" }).click();
        await page.locator(".cf-failed").waitFor();
        expectEqual(await page.locator(".cf-heading").textContent(), "Could not load this loadout", "heading");
        expectEqual(await page.locator(".cf-failed .cf-text").textContent(), "Loadout manifest has an unsupported loader: rift.", "message");
        await screenshot("confirm-failed");
        broken.delete("lean");
        await page.getByRole("button", { name: "Try again" }).click();
        await page.locator(".cf-title").waitFor();
        expectEqual(await page.locator(".cf-title").textContent(), "Alpha lean", "after Try again");
        await page.getByRole("button", { name: "Cancel" }).click();
        expectEqual(await screen(), "library", "Cancel");
      } finally {
        broken.clear();
      }
    });
  } finally {
    await page.unroute(`${SERVER}/**`);
    await standIns.call("maker", "POST", "/__reset", {});
  }
}
