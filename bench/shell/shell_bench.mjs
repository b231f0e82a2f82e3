#!/usr/bin/env node
// Window-shell benchmarks on the real program, driven by WebKitWebDriver:
//   1. command round trips through the real web view and channel ("launcher_platform"):
//      1,000 sequential and 1,000 with 8 in flight, median microseconds per call; the reference is
//      a bare WebKit script-message round trip on the same handler (a call without the channel key,
//      which the shell drops and WebKit answers by itself);
//   2. start-up: process start to the page on screen (the window settled on the page's own
//      content), against the minimal WebKitGTK program showing the same built page;
//   3. idle memory of the launcher's whole tree, every physical page counted once, against the same
//      minimal program. The last line gives both figures, the minimal program's and the ratios;
//   4. first content: the launcher's first frame of content against the engine's own floor, the
//      minimal program showing a static page of a few boxes, no script (min / median / max).
//
//   node bench/shell/shell_bench.mjs [path/to/vantor-launcher]    (needs a display and root: see README)
// The built page is the ui-dist folder beside the launcher, or VANTOR_UI_DIST.

import { existsSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { median, startDriver } from "../webdriver.mjs";
import { startAndWatch, tool } from "./page_start.mjs";

const launcher = process.argv[2] ?? process.env.VANTOR_LAUNCHER ?? new URL("../../build/vantor-launcher", import.meta.url).pathname;

// A plain start, as a user's: from spawning the program until its page is on screen, then the idle
// memory of its whole tree. The floor is the minimal WebKitGTK program on the same built page with
// the launcher's rendering choice.
const pageDir = process.env.VANTOR_UI_DIST ?? join(dirname(launcher), "ui-dist");
const plainEnv = { ...process.env };
delete plainEnv.VANTOR_WEBDRIVER_AUTOMATION;
// The launcher's own choice on this machine (src/shell/rendering.cpp): no compositing without a
// GPU render node, unless the player set one of WebKit's rendering variables.
const playerChose = ["WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_FORCE_DMABUF_RENDERER"].some(
  (name) => process.env[name],
);
const renderNode = existsSync("/dev/dri") && readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));
const policy = !playerChose && !renderNode ? "never" : "default";
// The engine's floor for a first frame: a static page of a few boxes, no script, in the minimal program.
const staticDir = mkdtempSync(join(tmpdir(), "vantor-static-page-"));
writeFileSync(join(staticDir, "index.html"), readFileSync(new URL("./static_page.html", import.meta.url)));
const programs = {
  ours: { command: launcher, args: [], env: plainEnv, title: "Vantor" },
  minimal: { command: tool.minimal, args: [pageDir, "Vantor Minimal", policy], env: plainEnv, title: "Vantor Minimal" },
  floor: { command: tool.minimal, args: [staticDir, "Vantor Static", policy], env: plainEnv, title: "Vantor Static" },
};
// Starts of each program; a first frame varies by some 100 ms from start to start.
const STARTS = Number(process.env.SHELL_BENCH_STARTS ?? 11);
const spread = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `${sorted[0].toFixed(0)} / ${median(values).toFixed(0)} / ${sorted[sorted.length - 1].toFixed(0)}`;
};

// Runs in the page: microseconds per call, sequential and with `inFlight` calls at once, each the
// median of 5 rounds of `count` calls (the page's clock is too coarse to time one call).
const ROUND_TRIPS = `
  const [count, inFlight, bare] = arguments;
  const done = arguments[arguments.length - 1];
  const port = window.webkit.messageHandlers.vantor;
  const call = bare ? () => port.postMessage("{}") : () => window.__VANTOR_SHELL__.invoke("launcher_platform", {});
  (async () => {
    for (let i = 0; i < 50; i++) await call();
    const sequential = [];
    const parallel = [];
    for (let round = 0; round < 5; round++) {
      let start = performance.now();
      for (let i = 0; i < count; i++) await call();
      sequential.push(((performance.now() - start) * 1000) / count);
      let next = 0;
      start = performance.now();
      const worker = async () => { while (next++ < count) await call(); };
      await Promise.all(Array.from({ length: inFlight }, worker));
      parallel.push(((performance.now() - start) * 1000) / count);
    }
    sequential.sort((a, b) => a - b);
    parallel.sort((a, b) => a - b);
    done({ sequential: sequential[2], parallel: parallel[2] });
  })();
`;

async function main() {
  const driver = await startDriver();
  try {
    // The first start in a fresh session also starts the desktop portal on the bus; a desktop has it
    // running already, so that start is reported apart. The two programs take turns.
    const cold = await startAndWatch(programs.ours);
    const runs = { ours: [], minimal: [], floor: [] };
    for (let i = 0; i < STARTS; i += 1) {
      for (const name of ["ours", "minimal"]) runs[name].push(await startAndWatch({ ...programs[name], idleMs: 3000 }));
      runs.floor.push(await startAndWatch(programs.floor));
    }
    const figures = {};
    for (const name of ["ours", "minimal"]) {
      figures[name] = {
        first: median(runs[name].map((r) => r.firstMs)),
        settled: runs[name].every((r) => r.settledMs >= 0) ? `settled ${median(runs[name].map((r) => r.settledMs)).toFixed(1)} ms` : "still animating 6 s later",
        kib: median(runs[name].map((r) => r.memory.kib)),
        threads: median(runs[name].map((r) => r.memory.threads)),
        processes: runs[name][0].memory.processes - 1,
      };
    }

    const session = await driver.session(launcher);
    const ours = await session.run(ROUND_TRIPS, [1000, 8, false]);
    const bare = await session.run(ROUND_TRIPS, [1000, 8, true]);
    await session.close();

    const f = (n) => n.toFixed(1);
    const { ours: o, minimal: m } = figures;
    console.log(`round trip, 1,000 sequential: ${f(ours.sequential)} us per call (bare WebKit message ${f(bare.sequential)} us)`);
    console.log(`round trip, 1,000 with 8 in flight: ${f(ours.parallel)} us per call (bare WebKit message ${f(bare.parallel)} us)`);
    console.log(
      `round trips: ours ${f(ours.sequential)} / ${f(ours.parallel)} us, bare WebKit ${f(bare.sequential)} / ${f(bare.parallel)} us, ` +
        `ratio ${(ours.sequential / bare.sequential).toFixed(2)} / ${(ours.parallel / bare.parallel).toFixed(2)}`,
    );
    console.log(`rendering: policy ${policy === "never" ? "never (software GL only)" : "WebKit's own"} for both programs`);
    console.log(
      `start-up, process start to the first frame of the page's own content: ours ${f(o.first)} ms (${o.settled}), ` +
        `minimal program ${f(m.first)} ms (${m.settled}), median of ${STARTS} (our first start in a fresh session ${f(cold.firstMs)} ms)`,
    );
    console.log(
      `idle tree, every physical page once: ours ${f(o.kib / 1024)} MiB over ${o.processes} processes below the launcher, ${o.threads} threads; ` +
        `minimal program ${f(m.kib / 1024)} MiB, ${m.threads} threads`,
    );
    const firsts = (name) => runs[name].map((r) => r.firstMs);
    const floorFirst = median(firsts("floor"));
    console.log(
      `first content, min / median / max of ${STARTS}: ours ${spread(firsts("ours"))} ms, the built page in the minimal program ` +
        `${spread(firsts("minimal"))} ms, the static page in the minimal program ${spread(firsts("floor"))} ms; ` +
        `ratio to the static page ${(o.first / floorFirst).toFixed(2)} (ours) / ${(m.first / floorFirst).toFixed(2)} (built page); ` +
        `load ${readFileSync("/proc/loadavg", "utf8").trim()}`,
    );
    console.log(
      `ours ${f(o.first)} ms / ${f(o.kib / 1024)} MiB, reference ${f(m.first)} ms / ${f(m.kib / 1024)} MiB, ` +
        `ratio ${(o.first / m.first).toFixed(2)} / ${(o.kib / m.kib).toFixed(2)}; first content ${f(o.first)} ms against ` +
        `the static page's ${f(floorFirst)} ms, ratio ${(o.first / floorFirst).toFixed(2)}`,
    );
  } finally {
    driver.stop();
  }
}

await main();
