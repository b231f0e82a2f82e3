// How browse sits in the window, in a browser against the maker stand-in's directory, at the
// window's smallest, default and a large size: the filters and the first three rows are in view
// without scrolling, and the preview of a server without a public address never draws "Server
// page" over the disabled "Install & Play".

const SIZES = [
  [880, 600],
  [1040, 720],
  [1920, 1080],
];

/** The overlap in square pixels of every pair of boxes, and the boxes that run past their container. */
function overlapOf([selector, containerSelector]) {
  const boxes = [...document.querySelectorAll(selector)];
  const frame = document.querySelector(containerSelector).getBoundingClientRect();
  let area = 0;
  const outside = [];
  boxes.forEach((box, i) => {
    const a = box.getBoundingClientRect();
    if (a.left < frame.left - 0.5 || a.right > frame.right + 0.5 || a.right > innerWidth) outside.push(box.textContent.trim());
    for (const other of boxes.slice(i + 1)) {
      const b = other.getBoundingClientRect();
      const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (w > 0 && h > 0) area += w * h;
    }
  });
  return { area: Math.round(area), outside, buttons: boxes.length };
}

/** The room between the globe panel's two hints ("Drag to spin", the count), in pixels. */
function hintGap() {
  const [spin, count] = [...document.querySelectorAll(".bg-hint > span")].map((span) => span.getBoundingClientRect());
  return Math.round(count.left - spin.right);
}

/** The elements that are not wholly inside the window as the screen first shows it. */
function outOfView([selectors, scroller]) {
  const out = [];
  const scrolled = document.querySelector(scroller)?.scrollTop ?? 0;
  if (scrolled !== 0) out.push(`${scroller} is scrolled by ${scrolled}`);
  for (const selector of selectors) {
    const el = document.querySelector(selector);
    if (!el) {
      out.push(`${selector}: missing`);
      continue;
    }
    const r = el.getBoundingClientRect();
    if (r.top < 0 || r.left < 0 || r.bottom > innerHeight + 0.5 || r.right > innerWidth + 0.5) {
      out.push(`${selector}: ${Math.round(r.top)}..${Math.round(r.bottom)} of ${innerHeight}`);
    }
  }
  return out;
}

export default async function layout({ test, expect, expectEqual, page, open, screen, screenshot, standIns }) {
  await standIns.start(["maker"]);
  await standIns.call("maker", "POST", "/__reset", {});

  for (const [width, height] of SIZES) {
    await test(`browse at ${width} × ${height}: filters and first rows in view, preview buttons apart`, async () => {
      await page.setViewportSize({ width, height });
      try {
        await open("?os=gnome");
        await page.keyboard.press("Control+2");
        expectEqual(await screen(), "browse", "screen");
        await page.locator(".br-result").nth(2).waitFor();
        const firstRows = [".br-controls", ".br-result:nth-child(1)", ".br-result:nth-child(2)", ".br-result:nth-child(3)"];
        expectEqual(await page.evaluate(outOfView, [firstRows, ".browse"]), [], "out of view");
        const gap = await page.evaluate(hintGap);
        expect(gap >= 16, `the globe's two hints read as one phrase: ${gap} px apart`);
        await screenshot(`layout-browse-${width}x${height}`);

        for (const name of ["Birch Hollow", "Cedar Peaks"]) {
          await page.locator(".br-result", { hasText: name }).click();
          expectEqual(await page.locator(".bd-name").textContent(), name, "preview");
          await page.locator(".bd-actions .btn-primary[disabled]").waitFor();
          expectEqual(
            await page.evaluate(overlapOf, [".bd-actions .btn", ".bd"]),
            { area: 0, outside: [], buttons: 2 },
            `${name}'s buttons`,
          );
          if (name === "Birch Hollow") await screenshot(`layout-browse-birch-${width}x${height}`);
          await page.keyboard.press("Escape");
          await page.locator(".bd").waitFor({ state: "detached" });
        }
      } finally {
        await page.setViewportSize({ width: 1040, height: 720 });
      }
    });
  }
}
