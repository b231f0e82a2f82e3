// The sign-in and settings screens in a plain browser: the sign-in screen in each phase, the
// settings screen in the three title-bar looks, the memory slider by keys and pointer, and the update
// banner with the settings' update control.
//
// A plain browser reaches only the sign-in screen's idle and error phases (sign-in and updates need
// the desktop program). For the rest, pages opened with the query "e2e-shell" get a small scripted
// stand-in for the program's bridge that answers the start-up commands, and the sign-in and updater
// commands as the test tells it ("e2e-update": an AppImage with an update on offer); every other page
// stays a plain browser.

import { STARTUP_ANSWERS } from "../pageStandIns.mjs";

const SETTINGS_KEY = "vantor.launcher.settings.v1";

/** Runs in the page before its scripts; `fixed` holds the start-up answers (STARTUP_ANSWERS). */
function scriptedShell(fixed) {
  if (!new URLSearchParams(location.search).has("e2e-shell")) return;
  const held = {};
  const channels = new Map();
  const script = {
    // command -> "hold" (answered by release), or the value to answer every time
    answers: {},
    calls: [],
    release(cmd, value) {
      const waiting = held[cmd] ?? [];
      delete held[cmd];
      for (const resolve of waiting) resolve(value);
      return waiting.length;
    },
    /** A message on a channel the page opened (update download events). */
    send(id, message) {
      channels.get(id)?.(message);
    },
  };
  if (new URLSearchParams(location.search).has("e2e-update")) {
    Object.assign(script.answers, {
      auth_has_token: true,
      auth_acquire_access_token: null,
      updater_supported: true,
      "plugin:updater|check": { rid: 7, version: "0.82.0", currentVersion: "0.81.0", body: null, date: null },
      "plugin:updater|download_and_install": "hold",
    });
  }
  window.__e2eShell = script;
  window.__VANTOR_SHELL__ = {
    invoke(cmd, args) {
      script.calls.push([cmd, args]);
      const answer = cmd in script.answers ? script.answers[cmd] : fixed[cmd];
      if (answer === "hold") return new Promise((resolve) => (held[cmd] ??= []).push(resolve));
      if (answer !== undefined) return Promise.resolve(answer);
      return Promise.reject(`Command ${cmd} not found`);
    },
    channel(onMessage) {
      const id = channels.size + 1;
      channels.set(id, onMessage);
      return id;
    },
    closeChannel: (id) => channels.delete(id),
  };
}

export default async function signinSettings({ test, expect, expectEqual, page, open, screen, box, screenshot }) {
  await page.addInitScript(scriptedShell, STARTUP_ANSWERS);

  const title = () => page.locator(".signin-title").textContent();
  const round = (rect) => [Math.round(rect.width), Math.round(rect.height)];

  await test("sign-in in a plain browser: idle, then the desktop-only error with Try again", async () => {
    await open("?firstrun=1&os=gnome");
    expectEqual(await screen(), "signin", "first screen");
    expectEqual(await title(), "Welcome to Vantor", "title");
    expectEqual(await page.locator(".fl-eyebrow").textContent(), "First run", "eyebrow");
    expectEqual(round(await box(".signin-mark")), [72, 72], "mark box");
    expectEqual(round(await box(".signin-mark svg")), [40, 33], "mark");
    expectEqual(round(await box(".ms-logo")), [17, 17], "Microsoft logo");
    expectEqual(Math.round((await box(".ms-btn")).height), 46, "Microsoft button height");
    expect((await box(".flow-center")).width <= 460, "the card is at most 460 px wide");
    const links = await page.locator(".signin-foot a").evaluateAll((anchors) =>
      anchors.map((a) => [a.textContent, new URL(a.href).pathname, a.target, a.rel]),
    );
    expectEqual(
      links,
      [
        ["Terms", "/terms", "_blank", "noopener noreferrer"],
        ["Privacy Policy", "/privacy", "_blank", "noopener noreferrer"],
      ],
      "footer links",
    );
    const brand = await page.locator(".signin-title").evaluate((el) => getComputedStyle(el).fontFamily);
    expect(brand.startsWith('"Bricolage Grotesque"'), `title face: ${brand}`);
    await page.evaluate(() => document.fonts.ready);
    await screenshot("signin-idle");

    await page.getByRole("button", { name: "Sign in with Microsoft" }).click();
    await page.locator(".dc-error").waitFor();
    expectEqual((await page.locator(".dc-error").textContent()).trim(), "Sign-in is only available in the desktop app.", "error");
    expectEqual(await page.locator(".ms-btn").textContent(), "Try again", "button in the error phase");
    await screenshot("signin-error");
  });

  await test("sign-in phases: starting, awaiting (Copy, Cancel), verifying", async () => {
    await open("?e2e-shell&os=gnome");
    await page.locator(".signin-title").waitFor();
    expectEqual(await screen(), "signin", "no stored token leads to sign-in");
    await page.evaluate(() => (window.__e2eShell.answers.auth_device_start = "hold"));

    await page.getByRole("button", { name: "Sign in with Microsoft" }).click();
    expectEqual(await title(), "Connecting to Microsoft", "starting");
    expectEqual(await page.locator(".launch-status").textContent(), "working…", "status line");
    await screenshot("signin-starting");

    await page.evaluate(() => {
      window.__e2eShell.answers.auth_device_poll = { status: "pending" };
      window.__e2eShell.release("auth_device_start", {
        userCode: "F7QK-29LM",
        verificationUri: "https://www.microsoft.com/link",
        expiresIn: 900,
        interval: 1,
        message: null,
      });
    });
    await page.locator(".dc-code code").waitFor();
    expectEqual(await title(), "Sign in with Microsoft", "awaiting");
    expectEqual(await page.locator(".dc-code code").textContent(), "F7QK-29LM", "code");
    expectEqual(await page.locator(".dc-url").textContent(), "https://www.microsoft.com/link", "address");
    const code = await page.locator(".dc-code code").evaluate((el) => {
      const style = getComputedStyle(el);
      return [style.fontFamily.split(",")[0], style.fontSize, style.letterSpacing];
    });
    expectEqual(code, ['"Space Mono"', "30px", `${(30 * 0.32).toFixed(1)}px`], "code face");
    await page.evaluate(() => document.fonts.ready);
    await screenshot("signin-awaiting");

    // A clipboard that refuses leaves the button as it was; the browser's own takes the code.
    await page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException("refused", "NotAllowedError"));
    });
    await page.getByRole("button", { name: "Copy" }).click();
    await page.waitForTimeout(100);
    expectEqual(await page.locator(".dc-code button").textContent(), "Copy", "after a refused copy");
    await page.evaluate(() => delete navigator.clipboard.writeText);
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(page.url()).origin });
    await page.getByRole("button", { name: "Copy" }).click();
    await page.getByRole("button", { name: "Copied" }).waitFor();
    expectEqual(await page.evaluate(() => navigator.clipboard.readText()), "F7QK-29LM", "clipboard");
    await screenshot("signin-awaiting-copied");

    // A pending answer keeps the screen polling at the code's interval.
    await page.waitForFunction(() => window.__e2eShell.calls.some(([cmd]) => cmd === "auth_device_poll"));
    expectEqual(await title(), "Sign in with Microsoft", "still awaiting after a pending poll");

    await page.getByRole("button", { name: "Cancel" }).click();
    expectEqual(await title(), "Welcome to Vantor", "after Cancel");
    expectEqual(await page.locator(".dc-error").count(), 0, "no error after Cancel");

    await page.evaluate(() => {
      window.__e2eShell.answers.auth_device_start = {
        userCode: "K3PX-77QA",
        verificationUri: "https://www.microsoft.com/link",
        expiresIn: 900,
        interval: 1,
        message: null,
      };
      window.__e2eShell.answers.auth_device_poll = { status: "complete" };
      window.__e2eShell.answers.auth_acquire_access_token = "hold";
    });
    await page.getByRole("button", { name: "Sign in with Microsoft" }).click();
    await page.getByText("Signing you in").waitFor();
    await screenshot("signin-verifying");

    // No token after all: the error phase with the chain's own sentence.
    await page.evaluate(() => window.__e2eShell.release("auth_acquire_access_token", null));
    await page.locator(".dc-error").waitFor();
    expectEqual((await page.locator(".dc-error").textContent()).trim(), "Sign-in didn't complete. Please try again.", "error");
    const polls = await page.evaluate(() => window.__e2eShell.calls.filter(([cmd]) => cmd === "auth_device_poll").length);
    expect(polls >= 2, `polls: ${polls}`);
  });

  const looks = {
    mac: { modifier: "Meta", radius: "14px" },
    win: { modifier: "Control", radius: "8px" },
    gnome: { modifier: "Control", radius: "12px" },
  };
  for (const [look, { modifier, radius }] of Object.entries(looks)) {
    await test(`settings ?os=${look}`, async () => {
      await open(`?os=${look}`);
      await page.keyboard.press(`${modifier}+Comma`);
      expectEqual(await screen(), "settings", "screen");
      const headings = await page.locator(".set-section > h2").evaluateAll((h) => h.map((el) => el.textContent));
      expectEqual(headings, ["Game", "Advanced", "Data", "Updates", "Account"], "sections");
      const titles = await page.locator(".set-label > b").evaluateAll((b) => b.map((el) => el.textContent));
      expectEqual(
        titles,
        ["Java runtime", "Memory", "Minecraft options", "Mod versions", "Window size", "JVM arguments", "Data folder", "Remove all data", "Launcher version"],
        "row titles",
      );
      // One card per section: rounded top of the first row, rounded bottom of the last, one border between.
      const corners = await page.locator(".set-section").first().locator(".set-row").evaluateAll((rows) =>
        rows.map((row) => {
          const style = getComputedStyle(row);
          return [style.borderTopLeftRadius, style.borderBottomLeftRadius, style.borderTopWidth === "0px"];
        }),
      );
      expectEqual(
        corners,
        [
          [radius, "0px", false],
          ["0px", "0px", true],
          ["0px", "0px", true],
          ["0px", radius, true],
        ],
        "row corners",
      );
      expect((await box(".set-scroll")).width <= 680, "the column is at most 680 px wide");
      expectEqual(round(await box(".ram-stick")), [224, 36], "slider");
      expectEqual(await page.locator(".set-update").textContent(), "Vantor Launcher", "version label outside the shell");
      expectEqual(await page.locator(".set-update button").count(), 0, "no update buttons outside the shell");
      expectEqual(await page.locator(".update-bar").count(), 0, "no banner outside the shell");
      await page.getByRole("button", { name: "Custom" }).click();
      expectEqual(round(await box(".set-window-num")), [68, 30], "window size field");
      await page.getByRole("button", { name: "Default" }).click();
      await page.evaluate(() => document.fonts.ready);
      await screenshot(`settings-${look}`);
      await page.locator(".content-scroll").evaluate((el) => el.scrollTo(0, el.scrollHeight));
      await screenshot(`settings-${look}-end`);
    });
  }

  await test("the memory slider by keyboard and pointer", async () => {
    await open("?os=gnome");
    await page.evaluate((key) => localStorage.removeItem(key), SETTINGS_KEY);
    await open("?os=gnome");
    await page.getByRole("button", { name: "Settings" }).click();
    const slider = page.getByRole("slider", { name: "Memory allocation in gigabytes" });
    const stored = () => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "{}").memoryGb ?? null, SETTINGS_KEY);
    const lit = () => page.locator(".ram-cell.on").count();

    await slider.focus();
    for (const [key, expected] of [
      ["ArrowRight", 7],
      ["ArrowUp", 8],
      ["ArrowLeft", 7],
      ["End", 16],
      ["ArrowRight", 16],
      ["Home", 2],
      ["ArrowDown", 2],
    ]) {
      await page.keyboard.press(key);
      expectEqual(await stored(), expected, `after ${key}`);
    }
    expectEqual(await lit(), 1, "cells lit at 2 GB");
    const scrolled = await page.locator(".content-scroll").evaluate((el) => el.scrollTop);
    expectEqual(scrolled, 0, "the keys moved the slider, not the page");

    const stick = await box(".ram-stick");
    const y = stick.y + stick.height / 2;
    const at = (x) => Math.min(16, Math.max(2, 2 + Math.round(((x - stick.x) / stick.width) * 14)));
    await page.mouse.move(stick.x + stick.width / 2, y);
    await page.mouse.down();
    expectEqual(await stored(), at(stick.x + stick.width / 2), "press in the middle");
    // The captured pointer keeps setting the value outside the box while the button is held.
    await page.mouse.move(stick.x + stick.width + 80, y, { steps: 4 });
    expectEqual(await stored(), 16, "dragged past the right end");
    await page.mouse.move(stick.x + stick.width * 0.25, y + 60, { steps: 4 });
    expectEqual(await stored(), at(stick.x + stick.width * 0.25), "dragged back, below the box");
    await page.mouse.up();
    await page.mouse.move(stick.x + stick.width, y, { steps: 2 });
    expectEqual(await stored(), at(stick.x + stick.width * 0.25), "a move without the button changes nothing");
    expectEqual(await page.locator(".ram-val").textContent(), `${at(stick.x + stick.width * 0.25)}GB`, "value shown");
    await screenshot("settings-memory-slider");
  });

  await test("the update banner and the settings' update control follow one update", async () => {
    await open("?e2e-shell&e2e-update&os=gnome");
    await page.locator(".update-bar").waitFor();
    expectEqual(await screen(), "library", "a stored token leads to the library");
    const banner = () => page.locator(".update-bar .ub-text").textContent();
    const control = () => page.locator(".set-update").textContent();
    expectEqual(await banner(), "Vantor Launcher v0.82.0 is available.", "offered");
    expectEqual(Math.round((await box(".update-bar")).height), 38, "banner height");
    expectEqual(round(await box(".ub-x")), [24, 24], "dismiss button");
    expectEqual(Math.round((await box(".update-bar .btn")).height), 24, "banner button height");
    await screenshot("update-banner-available");

    await page.keyboard.press("Control+Comma");
    expectEqual(await screen(), "settings", "screen");
    expectEqual(await control(), "v0.81.0 Update to v0.82.0", "control offers the update");
    expectEqual(
      await page.getByText("Vantor checks for updates automatically and installs them when you restart.").count(),
      1,
      "supported description",
    );
    await page.locator(".set-update").scrollIntoViewIfNeeded();
    await screenshot("settings-update-available");

    await page.getByRole("button", { name: "Update now" }).click();
    expectEqual(await banner(), "Downloading update…", "no size yet");
    const channel = await page.evaluate(
      () => window.__e2eShell.calls.find(([cmd]) => cmd === "plugin:updater|download_and_install")[1].onEvent,
    );
    await page.evaluate((id) => {
      window.__e2eShell.send(id, { event: "Started", data: { contentLength: 1000 } });
      window.__e2eShell.send(id, { event: "Progress", data: { chunkLength: 420 } });
    }, channel);
    await page.getByText("Downloading update… 42%").waitFor();
    expectEqual(await control(), "v0.81.0Downloading… 42%", "control while downloading");
    expectEqual(round(await box(".ub-bar")), [120, 5], "progress bar");
    await page.waitForTimeout(300);
    expectEqual(Math.round((await box(".ub-bar > i")).width), Math.round(120 * 0.42), "bar fill");
    await screenshot("update-downloading");

    await page.evaluate((id) => {
      window.__e2eShell.send(id, { event: "Finished" });
      window.__e2eShell.release("plugin:updater|download_and_install", null);
    }, channel);
    await page.locator(".update-bar.is-ready").waitFor();
    expectEqual(await banner(), "Update to v0.82.0 is ready.", "ready");
    expectEqual(await control(), "v0.81.0 Restart to update", "control when ready");
    await screenshot("update-ready");
  });
}
