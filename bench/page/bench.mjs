// Globe benchmark: frame cost and CPU use of the server globe in headless Chromium (the browser
// tests' harness: Debian's chromium, their flags and content security policy), and the script
// size the globe and its world map add to the page. See README.md.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, extname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { constants as zlib, brotliCompressSync } from "node:zlib";
import { startHarness } from "../../ui/e2e/harness.mjs";
import { childrenOf } from "../webdriver.mjs";
import { buildHarness } from "./build.mjs";
import { clockStep, frameFigures, ISOLATION_HEADERS, timeFrames } from "./frameTiming.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, "../../ui");
const require = createRequire(join(ui, "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);

const SECONDS = Number(process.env.GLOBE_BENCH_SECONDS ?? 10);
const GOAL_MEDIAN_MS = 4;
const CLOCK_TICKS = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));

// CPU seconds used so far by this process's chromium processes of each type (renderer, gpu-process,
// browser), read from /proc.
function chromiumCpuSeconds() {
  const tree = (pid) => [pid, ...childrenOf(pid).flatMap(tree)];
  const byType = {};
  for (const pid of tree(process.pid)) {
    let cmdline;
    let stat;
    try {
      cmdline = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    } catch {
      continue;
    }
    // Chromium rewrites its children's command lines into one text with spaces.
    if (!cmdline.split(/[\0 ]/)[0].endsWith("/chromium")) continue;
    const type = /--type=([\w-]+)/.exec(cmdline)?.[1] ?? "browser";
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    byType[type] = (byType[type] ?? 0) + (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS;
  }
  return byType;
}

// The script time of each frame and the renderer's (the web process's) CPU time per frame.
async function measureFrames(page, origin, query) {
  await page.goto(`${origin}/${query}`);
  await page.waitForFunction(() => window.globeFrames.length > 30);
  await page.evaluate(() => window.globeFrames.splice(0));
  const before = chromiumCpuSeconds();
  await page.waitForTimeout(SECONDS * 1000);
  const frames = await page.evaluate(() => window.globeFrames.splice(0));
  const after = chromiumCpuSeconds();
  const webMs = (1000 * ((after.renderer ?? 0) - (before.renderer ?? 0))) / Math.max(1, frames.length);
  return { ...frameFigures(frames), webMs };
}

async function measureCpu(page) {
  const before = chromiumCpuSeconds();
  const framesBefore = await page.evaluate(() => window.globeFrames.length);
  await page.waitForTimeout(SECONDS * 1000);
  const after = chromiumCpuSeconds();
  const frames = (await page.evaluate(() => window.globeFrames.length)) - framesBefore;
  const percent = (type) => (100 * ((after[type] ?? 0) - (before[type] ?? 0))) / SECONDS;
  return { renderer: percent("renderer"), gpu: percent("gpu-process"), browser: percent("browser"), frames };
}

async function pageFigures() {
  const outDir = mkdtempSync(join(tmpdir(), "vantor-globe-bench-"));
  // The browser tests' own harness: the same chromium, flags and content security policy.
  const harness = await startHarness(await buildHarness(outDir));
  const { page, origin } = harness;
  try {
    await page.addInitScript(timeFrames);
    // Served cross-origin isolated, so that the page's clock times a frame to a few microseconds
    // rather than to a tenth of a millisecond.
    await page.route(`${origin}/**`, async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, headers: { ...response.headers(), ...ISOLATION_HEADERS } });
    });
    await page.goto(`${origin}/?use=none`);
    const clock = await page.evaluate(clockStep);
    console.log(
      `frame script time, ${SECONDS} s each, page clock step ${clock.step.toFixed(3)} ms${clock.isolated ? "" : " (not cross-origin isolated)"}\n` +
        "  (ms per frame: median / 95th percentile / mean / max; frames; the renderer's CPU time per frame):",
    );
    const uses = [
      ["browse, 520 px, 500 servers + 20 nodes, turning", "?use=browse&spin=on"],
      ["browse, 520 px, no servers + 20 nodes, turning (the empty globe)", "?use=browse&spin=on&servers=0"],
      ["browse, 520 px, 500 servers + 20 nodes, still", "?use=browse"],
      ["library hero, 340 px, 500 servers + 20 nodes", "?use=hero"],
      ["confirm, 460 px, no servers", "?use=confirm"],
    ];
    const figures = {};
    for (const [name, query] of uses) {
      const f = await measureFrames(page, origin, query);
      figures[query] = f;
      console.log(
        `  ${name}: ${f.median.toFixed(2)} / ${f.p95.toFixed(2)} / ${f.mean.toFixed(2)} / ${f.max.toFixed(2)} ` +
          `(${f.count} frames; web CPU ${f.webMs.toFixed(1)} ms per frame)`,
      );
    }

    console.log(`CPU use over ${SECONDS} s (percent of one core: renderer / gpu / browser process, globe frames):`);
    await page.goto(`${origin}/?use=browse&spin=on`);
    await page.waitForFunction(() => window.globeFrames.length > 60);
    const turning = await measureCpu(page);
    await page.evaluate(() => window.scrollTo(0, 2000));
    await page.waitForTimeout(3000);
    const offScreen = await measureCpu(page);
    await page.goto(`${origin}/?use=none`);
    // A fresh page keeps working for a moment (fonts, collection); let it settle first.
    await page.waitForTimeout(3000);
    const reference = await measureCpu(page);
    const line = (name, c) =>
      console.log(`  ${name}: ${c.renderer.toFixed(1)} / ${c.gpu.toFixed(1)} / ${c.browser.toFixed(1)} (${c.frames} frames)`);
    line("idle, turning", turning);
    line("scrolled off screen", offScreen);
    line("reference: the same page with the globe removed", reference);

    const main = figures["?use=browse&spin=on"];
    console.log(
      `\nglobe frame (browse, turning): median ${main.median.toFixed(2)} ms against the ${GOAL_MEDIAN_MS} ms goal ` +
        `(ratio ${(main.median / GOAL_MEDIAN_MS).toFixed(2)}); off screen ${offScreen.frames} frames, ` +
        `renderer ${offScreen.renderer.toFixed(1)}% against ${reference.renderer.toFixed(1)}% without a globe`,
    );
    const empty = figures["?use=browse&spin=on&servers=0"];
    console.log(
      `browse turning with 500 servers against the empty globe, script time per frame: ` +
        `mean ${main.mean.toFixed(2)} / ${empty.mean.toFixed(2)} ms, ratio ${(main.mean / empty.mean).toFixed(2)}; ` +
        `median ${main.median.toFixed(2)} / ${empty.median.toFixed(2)} ms, ratio ${(main.median / empty.median).toFixed(2)}; ` +
        `web CPU ${main.webMs.toFixed(1)} / ${empty.webMs.toFixed(1)} ms per frame`,
    );
  } finally {
    await harness.close();
    rmSync(outDir, { recursive: true, force: true });
  }
}

const GLOBE_MODULE = join(ui, "servers/globe/ServerGlobe.tsx");
const EMPTY_MAP = JSON.stringify({
  type: "Topology",
  objects: { countries: { type: "GeometryCollection", geometries: [] } },
  arcs: [],
});

// Swaps a module for a stand-in after resolution, whoever imports it and however.
function standIn(match, code) {
  return {
    name: "bench-stand-in",
    enforce: "pre",
    async resolveId(source, importer, options) {
      const resolved = await this.resolve(source, importer, { ...options, skipSelf: true });
      return resolved && match(resolved.id) ? "\0bench-stand-in" + extname(resolved.id) : null;
    },
    load: (id) => (id.startsWith("\0bench-stand-in") ? code : null),
  };
}

async function scriptBytes(plugins) {
  const outDir = mkdtempSync(join(tmpdir(), "vantor-globe-size-"));
  try {
    await build({
      configFile: join(ui, "vite.config.ts"),
      logLevel: "warn",
      plugins,
      build: { outDir, emptyOutDir: true, rollupOptions: { input: join(here, "sizeEntry.tsx") } },
    });
    const assets = join(outDir, "assets");
    const script = readdirSync(assets).find((name) => name.endsWith(".js"));
    const raw = readFileSync(join(assets, script));
    const brotli = brotliCompressSync(raw, {
      params: {
        [zlib.BROTLI_PARAM_QUALITY]: zlib.BROTLI_MAX_QUALITY,
        [zlib.BROTLI_PARAM_LGWIN]: zlib.BROTLI_MAX_WINDOW_BITS,
        [zlib.BROTLI_PARAM_SIZE_HINT]: raw.length,
      },
    });
    return { raw: raw.length, brotli: brotli.length };
  } finally {
    rmSync(outDir, { recursive: true, force: true });
  }
}

async function sizeFigures() {
  const without = await scriptBytes([standIn((id) => id === GLOBE_MODULE, "export function ServerGlobe() { return null; }")]);
  const noMap = await scriptBytes([
    standIn((id) => id.endsWith("world-atlas/countries-110m.json"), EMPTY_MAP),
  ]);
  const full = await scriptBytes([]);
  const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
  console.log("script size (minified / brotli as embedded):");
  console.log(`  page without the globe: ${kb(without.raw)} / ${kb(without.brotli)}`);
  console.log(`  page with the globe:    ${kb(full.raw)} / ${kb(full.brotli)}`);
  console.log(`  globe code alone adds:  ${kb(noMap.raw - without.raw)} / ${kb(noMap.brotli - without.brotli)}`);
  console.log(`  world map adds:         ${kb(full.raw - noMap.raw)} / ${kb(full.brotli - noMap.brotli)}`);
}

const only = process.argv[2];
if (only !== "size") await pageFigures();
if (only !== "frames") await sizeFigures();
