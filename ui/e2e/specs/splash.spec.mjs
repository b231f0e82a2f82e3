// The splash that index.html draws before the page's script has run, and the root's first render
// that takes its place: the window must not change by a single pixel as the script takes over.
//
// Pages opened with the query "e2e-splash" get a stand-in for the program's bridge whose sign-in
// check never answers, so the root keeps showing its splash.

import { STARTUP_ANSWERS } from "../pageStandIns.mjs";

/** Runs in the page before its scripts; `answers` holds the start-up answers (STARTUP_ANSWERS). */
function splashShell(answers) {
  if (!new URLSearchParams(location.search).has("e2e-splash")) return;
  window.__VANTOR_SHELL__ = {
    invoke(cmd) {
      if (cmd === "auth_has_token") return new Promise(() => {});
      return cmd in answers ? Promise.resolve(answers[cmd]) : Promise.reject(`Command ${cmd} not found`);
    },
    channel: () => 1,
    closeChannel: () => {},
  };
}

export default async function splash({ test, expect, expectEqual, page, origin, open, screen, screenshot }) {
  await page.addInitScript(splashShell, STARTUP_ANSWERS);

  async function settledShot(name) {
    await page.evaluate(() => document.fonts.ready);
    await page.mouse.move(520, 400);
    await screenshot(name);
    return page.screenshot();
  }

  await test("the splash of index.html and the root's first render are pixel-identical", async () => {
    // The script arrives empty: what shows is index.html's own markup with the stylesheet.
    const drawnByScript = () =>
      page.locator("#root .lw-win").evaluate((root) => Object.keys(root).some((key) => key.startsWith("__react")));
    const script = (route) => route.fulfill({ status: 200, contentType: "text/javascript", body: "" });
    await page.route(/\/assets\/index-[^/]*\.js$/, script);
    let before;
    try {
      await page.goto(`${origin}/?e2e-splash`);
      await page.waitForSelector("#root .lw-win");
      expectEqual(await screen(), "splash", "index.html's screen");
      expect(await page.locator(".flow-center .signin-mark svg").count() === 1, "the mark in its tile");

      before = await settledShot("splash-index-html");
      expect(!(await drawnByScript()), "no script drew the splash");
    } finally {
      await page.unroute(/\/assets\/index-[^/]*\.js$/, script);
    }

    await open("?e2e-splash", { splash: true });
    expectEqual(await screen(), "splash", "the root's screen while the sign-in check is out");
    expectEqual(await page.locator(".lw-win").count(), 1, "window roots");
    const after = await settledShot("splash-first-render");
    expect(before.equals(after), "the splash changed as the script took over (see splash-index-html.png, splash-first-render.png)");
  });
}
