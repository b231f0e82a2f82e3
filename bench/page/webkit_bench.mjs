// Globe frame cost in WebKitGTK, the engine the launcher runs: the harness page of this folder in a
// bare GTK window with one WebKitGTK 4.1 web view (globe_view.c), under the display it is given,
// for each hardware-acceleration policy. See README.md.
//   bench/page/run webkit                       (builds globe_view, starts Xvfb without a display)
//   node bench/page/webkit_bench.mjs PROGRAM    (PROGRAM: the built globe_view; needs DISPLAY)
import { execFileSync, spawn } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize, sep } from "node:path";
import { createInterface } from "node:readline";
import { pathToFileURL } from "node:url";
import { buildHarness } from "./build.mjs";
import { clockStep, frameFigures, ISOLATION_HEADERS, timeFrames } from "./frameTiming.mjs";

const SECONDS = Number(process.env.GLOBE_BENCH_SECONDS ?? 10);
const GOAL_MEDIAN_MS = 4;
const CLOCK_TICKS = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
// Each configuration: the policy ("default" is WebKit's own, as the launcher leaves it), and whether
// WebKit may use its DMA-BUF renderer.
const CONFIGURATIONS = (process.env.GLOBE_BENCH_WEBKIT ?? "default,never")
  .split(",")
  .map((name) => ({ name, policy: name.replace(/\+dmabuf$/, ""), dmabuf: name.endsWith("+dmabuf") }));
const USES = [
  ["browse, 520 px, 500 servers + 20 nodes, turning", "?use=browse&spin=on"],
  ["browse, 520 px, no servers + 20 nodes, turning (the empty globe)", "?use=browse&spin=on&servers=0"],
  ["browse, 520 px, 500 servers + 20 nodes, still", "?use=browse"],
  ["library hero, 340 px, 500 servers + 20 nodes", "?use=hero"],
  ["confirm, 460 px, no servers", "?use=confirm"],
];
const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8", ".woff2": "font/woff2" };

function serve(dir) {
  const server = createServer((request, response) => {
    const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    const file = normalize(join(dir, path === "/" ? "index.html" : decodeURIComponent(path.slice(1))));
    if (!file.startsWith(dir + sep) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      response.writeHead(404).end();
      return;
    }
    // Cross-origin isolated: WebKit's page clock then steps by 20 µs instead of whole milliseconds.
    response.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream", ...ISOLATION_HEADERS });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Runs in the page from its start: the frame probe, then the phases, each announced to the
// program before and after so that the CPU readings bracket it.
function pagePlan(plan, clockStep) {
  const post = (value) => window.webkit.messageHandlers.bench.postMessage(JSON.stringify(value));
  const wait = (ms) => new Promise((done) => setTimeout(done, ms));
  window.addEventListener("load", async () => {
    try {
      post({ clock: clockStep() });
      const started = performance.now();
      while (window.globeFrames.length < 60 && performance.now() - started < 20000) await wait(50);
      for (const phase of plan.phases) {
        if (phase.scroll !== undefined) window.scrollTo(0, phase.scroll);
        await wait(phase.settleMs);
        window.globeFrames.splice(0);
        post({ phase: phase.name, at: "start" });
        const from = performance.now();
        await wait(plan.seconds * 1000);
        const wallMs = performance.now() - from;
        post({ phase: phase.name, at: "end", wallMs, frames: window.globeFrames.splice(0) });
      }
    } catch (error) {
      post({ error: String(error) });
    }
    window.webkit.messageHandlers.bench.postMessage("done");
  });
}

// The program's processes: every process started with its run's mark in the environment, which
// WebKit hands on to its web and network processes. A web process that takes a cross-origin
// isolated page over is not always the program's child, so the tree of children is not enough.
function processesOf(mark) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/environ`, "latin1").split("\0").includes(mark)) found.push(Number(entry));
    } catch {
      // Gone, or not ours to read.
    }
  }
  return found;
}

// CPU seconds so far of the program's processes by kind: web, gpu, network, ui (the program).
function cpuSeconds(pid, mark) {
  const byKind = {};
  for (const p of new Set([pid, ...processesOf(mark)])) {
    let stat;
    let name;
    try {
      stat = readFileSync(`/proc/${p}/stat`, "utf8");
      // WebKit names its threads and processes shortly ("Web"); the command line tells them apart.
      name = readFileSync(`/proc/${p}/cmdline`, "utf8").split("\0")[0];
    } catch {
      continue;
    }
    const kind = /WebProcess/.test(name) ? "web" : /GPUProcess/.test(name) ? "gpu" : /NetworkProcess/.test(name) ? "network" : p === pid ? "ui" : "other";
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    byKind[kind] = (byKind[kind] ?? 0) + (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS;
  }
  return byKind;
}

let runs = 0;

/** Loads one page in the program; answers each phase's frames, wall time and CPU per process kind. */
function runView(program, url, configuration, plan, scriptDir) {
  const scriptFile = join(scriptDir, "plan.js");
  writeFileSync(scriptFile, `(${timeFrames})();\n(${pagePlan})(${JSON.stringify(plan)}, ${clockStep});\n`);
  // No accessibility bus: nothing here reads it, and it only adds noise to the program's output.
  runs += 1;
  const run = `${process.pid}-${runs}`;
  const mark = `VANTOR_GLOBE_BENCH_RUN=${run}`;
  const env = { ...process.env, NO_AT_BRIDGE: "1", VANTOR_GLOBE_BENCH_RUN: run };
  if (!configuration.dmabuf) env.WEBKIT_DISABLE_DMABUF_RENDERER = "1";
  else delete env.WEBKIT_DISABLE_DMABUF_RENDERER;
  const child = spawn(program, [url, configuration.policy, scriptFile], { env, stdio: ["ignore", "pipe", "pipe"] });
  let errors = "";
  child.stderr.on("data", (chunk) => {
    errors += chunk;
  });
  const phases = {};
  const starts = {};
  const timeout = setTimeout(() => child.kill("SIGTERM"), (30 + plan.phases.length * (plan.seconds + 5)) * 1000);
  createInterface({ input: child.stdout }).on("line", (line) => {
    if (line === "done") return;
    const message = JSON.parse(line);
    if (message.error) errors += `page: ${message.error}\n`;
    else if (message.clock) phases.clock = message.clock;
    else if (message.at === "start") starts[message.phase] = cpuSeconds(child.pid, mark);
    else {
      const before = starts[message.phase];
      const after = cpuSeconds(child.pid, mark);
      const seconds = message.wallMs / 1000;
      const cpu = Object.fromEntries(Object.keys(after).map((kind) => [kind, (100 * (after[kind] - (before[kind] ?? 0))) / seconds]));
      phases[message.phase] = { frames: message.frames, seconds, cpu };
    }
  });
  return new Promise((resolve, reject) => {
    child.once("exit", (code) => {
      clearTimeout(timeout);
      if (code === 0 && plan.phases.every((phase) => phases[phase.name])) resolve(phases);
      else reject(new Error(`globe_view ${configuration.name} ${url} ended with ${code}: ${errors.trim()}`));
    });
  });
}

// The web process's CPU time per globe frame, in ms.
function webMsPerFrame(phase) {
  return (10 * (phase.cpu.web ?? 0)) / Math.max(1, phase.frames.length / phase.seconds);
}

function frameLine(name, phase) {
  const f = frameFigures(phase.frames);
  const perSecond = phase.frames.length / phase.seconds;
  return (
    `  ${name}: ${f.median.toFixed(2)} / ${f.p95.toFixed(2)} / ${f.mean.toFixed(2)} / ${f.max.toFixed(2)}` +
    ` (${f.count} frames, ${perSecond.toFixed(1)}/s; web ${(phase.cpu.web ?? 0).toFixed(0)}%, ui ${(phase.cpu.ui ?? 0).toFixed(0)}%` +
    `${phase.cpu.gpu ? `, gpu ${phase.cpu.gpu.toFixed(0)}%` : ""}; web CPU ${webMsPerFrame(phase).toFixed(1)} ms per frame)`
  );
}

export async function webkitFigures(program) {
  if (!program || !statSync(program, { throwIfNoEntry: false })?.isFile()) throw new Error("usage: node bench/page/webkit_bench.mjs PROGRAM (the built globe_view)");
  if (!process.env.DISPLAY) throw new Error("no DISPLAY: run through bench/page/run webkit, which starts Xvfb");
  const work = mkdtempSync(join(tmpdir(), "vantor-globe-webkit-"));
  const server = await serve(await buildHarness(join(work, "page")));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const figures = {};
  try {
    for (const configuration of CONFIGURATIONS) {
      console.log(
        `WebKitGTK, hardware acceleration ${configuration.policy}, DMA-BUF renderer ${configuration.dmabuf ? "allowed" : "off"}: ` +
          `frame script time, ${SECONDS} s each\n` +
          "  (ms per frame: median / 95th percentile / mean / max; frames; CPU in percent of one core)",
      );
      for (const [name, query] of USES) {
        const phases = await runView(program, `${origin}/${query}`, configuration, { seconds: SECONDS, phases: [{ name: "on", settleMs: 500 }] }, work);
        if (!figures.clock) {
          figures.clock = phases.clock;
          console.log(`  (page clock step ${phases.clock.step.toFixed(3)} ms${phases.clock.isolated ? "" : ", not cross-origin isolated"})`);
        }
        figures[`${configuration.name} ${query}`] = phases.on;
        console.log(frameLine(name, phases.on));
      }
      const idle = await runView(
        program,
        `${origin}/?use=browse&spin=on`,
        configuration,
        { seconds: SECONDS, phases: [{ name: "on", settleMs: 500 }, { name: "off", scroll: 2500, settleMs: 3000 }] },
        work,
      );
      const reference = await runView(program, `${origin}/?use=none`, configuration, { seconds: SECONDS, phases: [{ name: "on", settleMs: 3000 }] }, work);
      const cpuLine = (name, phase) =>
        console.log(`  ${name}: web ${(phase.cpu.web ?? 0).toFixed(1)}%, ui ${(phase.cpu.ui ?? 0).toFixed(1)}% (${phase.frames.length} globe frames)`);
      cpuLine("browse on screen, turning", idle.on);
      cpuLine("browse scrolled off screen", idle.off);
      cpuLine("reference: the page without a globe", reference.on);
      figures[`${configuration.name} off`] = idle.off;
    }
  } finally {
    server.close();
    rmSync(work, { recursive: true, force: true });
  }
  const last = CONFIGURATIONS[0];
  const main = frameFigures(figures[`${last.name} ?use=browse&spin=on`].frames);
  console.log(
    `\nWebKitGTK globe frame (browse, turning, ${last.name}): median ${main.median.toFixed(2)} ms against the ${GOAL_MEDIAN_MS} ms goal ` +
      `(ratio ${(main.median / GOAL_MEDIAN_MS).toFixed(2)}); off screen ${figures[`${last.name} off`].frames.length} frames`,
  );
  for (const configuration of CONFIGURATIONS) {
    const full = figures[`${configuration.name} ?use=browse&spin=on`];
    const empty = figures[`${configuration.name} ?use=browse&spin=on&servers=0`];
    const [f, e] = [frameFigures(full.frames), frameFigures(empty.frames)];
    console.log(
      `WebKitGTK browse turning with 500 servers against the empty globe (${configuration.name}), script time per frame: ` +
        `mean ${f.mean.toFixed(2)} / ${e.mean.toFixed(2)} ms, ratio ${(f.mean / e.mean).toFixed(2)}; ` +
        `median ${f.median.toFixed(2)} / ${e.median.toFixed(2)} ms, ratio ${(f.median / e.median).toFixed(2)}; ` +
        `web CPU ${webMsPerFrame(full).toFixed(1)} / ${webMsPerFrame(empty).toFixed(1)} ms per frame`,
    );
  }
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) await webkitFigures(process.argv[2]);
