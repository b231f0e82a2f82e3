// The page's frame in a plain browser: the three title-bar looks, the embedded fonts, the sidebar
// and the keyboard shortcuts.

export default async function foundation({ test, expect, expectEqual, page, open, screen, box, screenshot, served }) {
  const looks = {
    mac: { height: 52, cardRadius: "14px" },
    win: { height: 48, cardRadius: "8px" },
    gnome: { height: 47, cardRadius: "12px" },
  };
  for (const [look, expected] of Object.entries(looks)) {
    await test(`title bar ?os=${look}`, async () => {
      await open(`?os=${look}`);
      expect(await page.locator(`.lw-win.os-${look}`).count() === 1, `window root lacks os-${look}`);
      expectEqual(Math.round((await box(".tb")).height), expected.height, "title bar height");
      expectEqual(
        await page.locator(".lw-win").evaluate((el) => getComputedStyle(el).getPropertyValue("--card-radius").trim()),
        expected.cardRadius,
        "card radius",
      );
      // Outside the shell there are no resize edges and the window buttons do nothing.
      expectEqual(await page.locator(".rz").count(), 0, "resize edges outside the shell");
      if (look === "mac") {
        expectEqual(await page.locator(".tb .traffic").count(), 3, "decorative lights");
        expectEqual(await page.locator(".tb button").count(), 0, "window buttons in the mac bar");
        expect(await page.locator(".tb[data-vantor-drag-region] .tb-spacer[data-vantor-drag-region]").count() === 1, "mac drag areas");
      } else {
        const group = look === "win" ? ".caption" : ".gnome-ctl";
        const labels = await page.locator(`${group} button`).evaluateAll((buttons) =>
          buttons.map((button) => button.getAttribute("aria-label")),
        );
        expectEqual(labels, ["Minimize", "Maximize", "Close"], "window button labels");
        expect(await page.locator(`${group} .${look === "win" ? "cap-close" : "g-close"}`).count() === 1, "close class");
        for (const label of labels) await page.getByRole("button", { name: label }).click();
        expectEqual(await screen(), "library", "screen after pressing window buttons");
      }
      if (look === "win") {
        expectEqual(await page.locator(".tb-title .tb-appname").textContent(), "Vantor", "product word");
        expect(await page.locator(".tb-title svg").count() === 1, "mark in the win title");
        expectEqual(Math.round((await box(".caption button")).width), 46, "win button width");
      }
      if (look === "gnome") {
        expectEqual(await page.locator(".tb-center b").textContent(), "Vantor", "gnome title");
        expectEqual(await page.locator(".tb-center span").textContent(), "Launcher", "gnome subtitle");
        const button = await box(".gnome-ctl button");
        expectEqual([Math.round(button.width), Math.round(button.height)], [26, 26], "gnome button size");
      }
      await screenshot(`titlebar-${look}`);
    });
  }

  await test("an unknown ?os value falls back to the user agent (Linux: gnome)", async () => {
    await open("?os=beos");
    expect(await page.locator(".lw-win.os-gnome").count() === 1, "expected the gnome look");
  });

  await test("embedded fonts load from the page's own server", async () => {
    await open("?os=gnome");
    const loaded = await page.evaluate(async () => {
      await document.fonts.ready;
      const faces = ["400 16px 'Bricolage Grotesque'", "700 16px 'Bricolage Grotesque'", "400 16px 'Space Mono'", "700 16px 'Space Mono'"];
      await Promise.all(faces.map((face) => document.fonts.load(face, "Vantor ắ ł")));
      return faces.map((face) => document.fonts.check(face, "Vantor"));
    });
    expectEqual(loaded, [true, true, true, true], "font faces available");
    const fontFiles = served.filter((path) => /\.(woff2?)$/.test(path));
    expect(fontFiles.some((path) => /^\/assets\/bricolage-grotesque-latin-\d00-normal-[\w-]+\.woff2$/.test(path)), `no brand font fetched: ${fontFiles}`);
    expect(fontFiles.some((path) => /^\/assets\/space-mono-latin-\d00-normal-[\w-]+\.woff2$/.test(path)), `no mono font fetched: ${fontFiles}`);
    expect(fontFiles.every((path) => path.endsWith(".woff2")), `woff fallback fetched by a browser with woff2: ${fontFiles}`);
    const brandFamily = await page.locator(".brand b").evaluate((el) => getComputedStyle(el).fontFamily);
    expect(brandFamily.startsWith('"Bricolage Grotesque"'), `brand face: ${brandFamily}`);
  });

  await test("sidebar: brand, items, account row and navigation", async () => {
    await open("?os=gnome");
    expectEqual(await screen(), "library", "first screen");
    expectEqual(await page.locator(".lw-sidebar .brand b").textContent(), "Vantor", "brand word");
    expectEqual(await page.locator(".lw-sidebar .brand small").textContent(), "Launcher", "brand small word");
    const items = await page.locator(".lw-sidebar .navitem").evaluateAll((buttons) =>
      buttons.map((button) => [button.textContent, button.classList.contains("on")]),
    );
    expectEqual(items, [["Servers", true], ["Browse", false], ["Settings", false]], "items");
    expectEqual(await page.locator(".acct .who b").textContent(), "Signed in", "account name");
    expectEqual(await page.locator(".acct .who small").textContent(), "Microsoft account", "account caption");
    expectEqual(await page.locator(".acct .av-glyph").textContent(), "V", "avatar initial");
    const sidebar = await box(".lw-sidebar");
    expectEqual(Math.round(sidebar.width), 232, "gnome sidebar width");
    await screenshot("sidebar-library");

    await page.getByRole("button", { name: "Browse", exact: true }).click();
    expectEqual(await screen(), "browse", "after Browse");
    expect(await page.locator(".navitem.on").textContent() === "Browse", "Browse is marked");
    await page.getByRole("button", { name: "Settings", exact: true }).click();
    expectEqual(await screen(), "settings", "after Settings");
    await page.locator(".lw-sidebar .acct").click();
    expectEqual(await screen(), "settings", "the account row does nothing");
    await page.getByRole("button", { name: "Servers", exact: true }).click();
    expectEqual(await screen(), "library", "after Servers");
  });

  await test("keyboard shortcuts with Control (gnome and win looks)", async () => {
    for (const look of ["gnome", "win"]) {
      await open(`?os=${look}`);
      const steps = [
        ["Control+2", "browse"],
        ["Control+Alt+1", "browse"],
        ["Meta+1", "browse"],
        ["Control+1", "library"],
        ["Control+Comma", "settings"],
        ["Escape", "library"],
        ["Control+1", "library"],
      ];
      for (const [keys, expected] of steps) {
        await page.keyboard.press(keys);
        expectEqual(await screen(), expected, `${look}: after ${keys}`);
      }
    }
  });

  await test("keyboard shortcuts with Command (mac look)", async () => {
    await open("?os=mac");
    for (const [keys, expected] of [
      ["Control+2", "library"],
      ["Meta+2", "browse"],
      ["Meta+Control+1", "browse"],
      ["Meta+1", "library"],
      ["Meta+Comma", "settings"],
    ]) {
      await page.keyboard.press(keys);
      expectEqual(await screen(), expected, `mac: after ${keys}`);
    }
  });

  await test("?firstrun opens the sign-in screen without sidebar or shortcuts", async () => {
    await open("?firstrun=1&os=win");
    expectEqual(await screen(), "signin", "first screen");
    expectEqual(await page.locator(".lw-sidebar").count(), 0, "sidebar on sign-in");
    await page.keyboard.press("Control+2");
    expectEqual(await screen(), "signin", "Control+2 on sign-in");
    await screenshot("signin-placeholder");
  });

}
