// The library and browse screens in a plain browser, against the maker stand-in's directory: the
// library empty and with entries (kept in local storage outside the shell), browse with its globe,
// filters, keyboard selection and Escape, and the offline directory with Retry.

const LIBRARY_KEY = "vantor.launcher.library.v1";
const HOUR = 3_600_000;

export default async function library({ test, expect, expectEqual, page, open, screen, box, screenshot, standIns }) {
  await standIns.start(["maker"]);
  const maker = standIns.address("maker");

  /** Opens the page with this library in local storage. */
  async function openWithLibrary(entries, query = "?os=gnome") {
    await open(query);
    await page.evaluate(([key, value]) => {
      if (value === null) localStorage.removeItem(key);
      else localStorage.setItem(key, value);
    }, [LIBRARY_KEY, entries === null ? null : JSON.stringify(entries)]);
    await open(query);
  }

  const texts = (selector) => page.locator(selector).evaluateAll((elements) => elements.map((element) => element.textContent));
  const rows = () => texts(".br-result .br-name");

  /** A listing whose first server lives at the maker stand-in, so a library entry can match it. */
  async function listing() {
    const base = await standIns.get("maker", "/api/directory");
    const directory = JSON.parse(base.body.toString("utf8"));
    directory.vantors[0].publicUrl = `${maker}/`;
    return directory;
  }

  await test("library: an empty library points to the directory", async () => {
    await standIns.call("maker", "POST", "/__reset", {});
    await openWithLibrary(null);
    expectEqual(await screen(), "library", "first screen");
    expectEqual(await page.locator(".page-head h1").textContent(), "Servers", "heading");
    expectEqual(await page.locator(".globe-hero .fl-eyebrow").textContent(), "Your library", "eyebrow");
    expectEqual(await page.locator(".gh-title").textContent(), "No servers yet", "hero heading");
    expectEqual(await page.locator(".grid-count").textContent(), "0 servers", "count");
    expectEqual(
      await page.locator(".lib-empty p").textContent(),
      "No servers yet. Browse the directory or open a server's Play link to set one up.",
      "empty grid text",
    );
    const hero = await box(".globe-hero");
    expect(hero.height >= 240 && hero.height <= 320, `hero height ${hero.height}`);
    await screenshot("library-empty");
    await page.locator(".lib-empty").getByRole("button", { name: "Browse servers" }).click();
    expectEqual(await screen(), "browse", "after Browse servers");
  });

  await test("library: entries, the hero, cards, search and update chips", async () => {
    await standIns.call("maker", "PUT", "/__directory", await listing());
    const now = Date.now();
    await openWithLibrary([
      { loadoutId: "skyblock", vantorOrigin: "https://skyblock.example", name: "Skyblock Co-op", summary: null, loader: "neoforge", mcVersion: "1.21.1", lastPlayedAt: now - 3 * 24 * HOUR },
      // The maker stand-in answers every manifest with the hash "redirected-1": this one changed.
      { loadoutId: "alpha-pack", vantorOrigin: maker, name: "Alpha Server", summary: "Friendly survival with a shared Fabric loadout", loader: "fabric", mcVersion: "1.20.1", lastPlayedAt: now - 2 * HOUR, installedHash: "installed-1" },
      { loadoutId: "creative", vantorOrigin: "https://build.example:8443", name: "  42 Creative", summary: null, loader: "", mcVersion: "1.20.4", lastPlayedAt: 0 },
    ]);
    expectEqual(await page.locator(".globe-hero .fl-eyebrow").textContent(), "Continue playing", "eyebrow");
    expectEqual(await page.locator(".gh-title").textContent(), "Alpha Server", "the most recent entry");
    // The directory is asked for after the library's first painted frame.
    await page.locator(".gh-meta > *", { hasText: "online" }).waitFor();
    expectEqual(await texts(".gh-meta > *"), ["12 / 40 online", "Fabric 1.20.1", "Europe"], "hero meta");
    expectEqual(await page.locator(".grid-count").textContent(), "3 servers", "count");
    // Names are stored as given, blanks around them included.
    expectEqual(await texts(".lc .lc-name"), ["Alpha Server", "Skyblock Co-op", "  42 Creative"], "cards, newest first");
    expectEqual(await texts(".lc .srv"), ["A", "S", "4"], "monograms");
    expectEqual(await texts(".lc .lc-host"), [new URL(maker).host, "skyblock.example", "build.example:8443"], "hosts");
    await page.locator(".lc .chip.update").waitFor();
    expectEqual(await page.locator(".lc .chip.update").count(), 1, "update chips");
    expectEqual(await page.locator(".lc").first().locator(".chip.update").textContent(), "Update", "chip on the changed loadout");
    expectEqual(await texts(".lc:first-child .lc-foot > *"), ["12/40", "Played 2 hours ago"], "foot line");
    // Outside the shell nothing is installed anywhere, so no install state is shown.
    expectEqual(await page.locator(".cache-state, .lib-disk").count(), 0, "install state in a browser");
    const grid = await page.locator(".lib-grid").evaluate((el) => getComputedStyle(el).gap);
    expectEqual(grid, "12px", "grid gap");
    await screenshot("library-entries");

    await page.getByRole("textbox", { name: "Search your servers" }).fill("  NEOFORGE ");
    expectEqual(await texts(".lc .lc-name"), ["Skyblock Co-op"], "search by loader");
    expectEqual(await page.locator(".grid-count").textContent(), "1 of 3", "count while searching");
    expectEqual(await page.locator(".gh-title").textContent(), "Alpha Server", "the hero ignores the search");
    await page.getByRole("textbox", { name: "Search your servers" }).fill("zzz");
    expectEqual(await page.locator(".lib-empty p").textContent(), "No servers match “zzz”.", "no match");
    await page.getByRole("textbox", { name: "Search your servers" }).fill("");

    await page.getByRole("button", { name: "Play Skyblock Co-op" }).click();
    expectEqual(await screen(), "launching", "a card's play button plays the installed entry");
    await page.keyboard.press("Escape");
    expectEqual(await screen(), "library", "back from launching");
    // The maker stand-in answers the detail screen's manifest request.
    await page.locator(".lc", { hasText: "Alpha Server" }).focus();
    await page.keyboard.press("Enter");
    expectEqual(await screen(), "server", "Enter on a card opens its server");
  });

  await test("browse: the directory beside its globe, sorted by players online", async () => {
    await standIns.call("maker", "POST", "/__reset", {});
    await openWithLibrary(null);
    await page.getByRole("button", { name: "Browse", exact: true }).click();
    expectEqual(await screen(), "browse", "screen");
    await page.locator(".br-result").first().waitFor();
    // The malformed listing entry is dropped; a server that is down sorts last.
    expectEqual(await rows(), ["Alpha Server", "Birch Hollow", "Cedar Peaks"], "rows");
    expectEqual(await texts(".br-result .online"), ["12/40", "3/16", "Offline"], "player counts (the last server is down)");
    expectEqual(await page.locator(".dir-status").count(), 0, "no status chip while live");
    expectEqual(await page.locator(".bg-hint").textContent(), "Drag to spin3 servers", "hint line");
    expectEqual(await texts(".br-select .br-select-name"), ["Region", "Size", "Sort"], "drop-downs");
    const side = await box(".br-side");
    expect(side.width >= 340 && side.width <= 440, `side column width ${side.width}`);
    expect(await page.locator(".bg-panel .globe").count() === 1, "the globe is in its panel");
    await page.waitForTimeout(600);
    await screenshot("browse-globe");
  });

  await test("browse: search, region, size and sort filter the list", async () => {
    await open("?os=gnome");
    await page.keyboard.press("Control+2");
    await page.locator(".br-result").first().waitFor();
    const search = page.getByRole("textbox", { name: "Search servers" });
    await search.fill("  toronto ");
    expectEqual(await rows(), ["Birch Hollow"], "search by locality");
    expectEqual(await page.locator(".bg-hint span").last().textContent(), "1 server", "count");
    await search.fill("");

    await page.locator(".br-select", { hasText: "Region" }).click();
    expectEqual(await texts("[role=menuitemradio]"), ["All regions", "North America", "Europe", "Asia"], "listed regions");
    await page.getByRole("menuitemradio", { name: "Europe" }).click();
    expectEqual(await rows(), ["Alpha Server"], "region Europe");
    await page.locator(".br-select", { hasText: "Region" }).click();
    await page.getByRole("menuitemradio", { name: "All regions" }).click();

    await page.locator(".br-select", { hasText: "Size" }).click();
    await page.getByRole("menuitemradio", { name: "Over 40" }).click();
    expectEqual(await rows(), ["Cedar Peaks"], "size over 40");
    await page.locator(".br-select", { hasText: "Size" }).click();
    await page.getByRole("menuitemradio", { name: "Any size" }).click();

    await page.locator(".br-select", { hasText: "Sort" }).click();
    await page.getByRole("menuitemradio", { name: "Biggest capacity" }).click();
    expectEqual(await rows(), ["Cedar Peaks", "Alpha Server", "Birch Hollow"], "biggest capacity");
    await search.fill("nothing like it");
    expectEqual(
      await page.locator(".br-empty").textContent(),
      "No servers match.No vantors are listed on the Meridia yet, or your search is too narrow.",
      "empty results",
    );
  });

  await test("browse: keyboard selection, the preview and Escape", async () => {
    await open("?os=gnome");
    await page.keyboard.press("Control+2");
    await page.locator(".br-result").first().waitFor();
    const search = page.getByRole("textbox", { name: "Search servers" });
    await search.focus();
    // Search field, three drop-downs, then the rows.
    for (let i = 0; i < 5; i += 1) await page.keyboard.press("Tab");
    expectEqual(await page.evaluate(() => document.activeElement?.querySelector(".br-name")?.textContent), "Birch Hollow", "focused row");
    await page.keyboard.press("Enter");
    expectEqual(await page.locator(".bd-name").textContent(), "Birch Hollow", "preview");
    expectEqual(await texts(".bd-chips > *"), ["3 / 16 online", "Toronto, CA", "North America"], "preview chips");
    expectEqual(await page.locator(".bd-ingest").textContent(), "INGEST · YYZ Toronto", "ingest line");
    // No public address, but a release version: a vanilla loadout that cannot be installed yet.
    await page.getByRole("button", { name: "Install & Play" }).waitFor();
    expect(await page.getByRole("button", { name: "Install & Play" }).isDisabled(), "Install & Play without an address");
    expectEqual(await page.locator(".bd-note").textContent(), "This server lists no public address, so Vantor can't install it yet. Open the server page to join.", "note");
    await screenshot("browse-preview");

    await search.focus();
    await page.keyboard.press("Escape");
    expectEqual(await page.locator(".bd-name").count(), 1, "Escape in the search field keeps the selection");
    await page.getByRole("button", { name: "‹ All servers" }).focus();
    await page.keyboard.press("Escape");
    expectEqual(await page.locator(".bd-name").count(), 0, "Escape clears the selection");
    expectEqual(await page.evaluate(() => document.activeElement?.querySelector(".br-name")?.textContent), "Birch Hollow", "focus back on the row");

    // A selection the filters hide survives an Escape that closes a drop-down.
    await page.keyboard.press("Enter");
    await search.fill("alpha");
    expectEqual(await page.locator(".bd-name").count(), 0, "hidden selection is not previewed");
    await page.locator(".br-select", { hasText: "Sort" }).click();
    await page.getByRole("menuitemradio").first().waitFor();
    await page.keyboard.press("Escape");
    expectEqual(await page.locator("[role=menu]").count(), 0, "the drop-down closed");
    await search.fill("");
    expectEqual(await page.locator(".bd-name").textContent(), "Birch Hollow", "the selection came back");
  });

  await test("browse: an offline directory says so and Retry reaches it again", async () => {
    // An answer that is not JSON (a failed status would also be logged by the browser itself).
    await standIns.call("maker", "POST", "/__scenario", { name: "directory-not-json" });
    await open("?os=gnome");
    await page.keyboard.press("Control+2");
    await page.locator(".dir-status.offline").waitFor();
    expectEqual(await page.locator(".dir-offline").getAttribute("title"), "Meridia is unreachable", "tooltip");
    expectEqual(await page.locator(".br-empty b").textContent(), "Directory offline", "the list says why it is empty");
    await screenshot("browse-offline");
    await standIns.call("maker", "POST", "/__scenario", { name: "ok" });
    await page.locator(".dir-status").getByRole("button", { name: "Retry" }).click();
    await page.locator(".br-result").first().waitFor();
    expectEqual(await rows(), ["Alpha Server", "Birch Hollow", "Cedar Peaks"], "rows after Retry");
    expectEqual(await page.locator(".dir-status").count(), 0, "status chip gone");
  });
}
