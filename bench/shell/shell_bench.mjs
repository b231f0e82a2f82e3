#!/usr/bin/env node
// Window-shell benchmarks on the real program, driven by WebKitWebDriver:
//   1. command round trips through the real web view and channel ("launcher_platform"):
//      1,000 sequential and 1,000 with 8 in flight, median microseconds per call; the reference is
//      a bare WebKit script-message round trip on the same handler (a call without the channel key,
//      which the shell drops and WebKit answers by itself);
//   2. start-up: process start to the page's first contentful paint;
//   3. resident memory of the launcher and its web processes once idle (RSS and PSS).
//
//   node bench/shell/shell_bench.mjs [path/to/vantor-launcher]    (needs a display: see README)

import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { childrenOf, median, startDriver } from "../webdriver.mjs";

const launcher = process.argv[2] ?? process.env.VANTOR_LAUNCHER ?? new URL("../../build/vantor-launcher", import.meta.url).pathname;

function descendants(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i += 1) all.push(...childrenOf(all[i]));
  return all;
}

function memoryKb(pid, field) {
  try {
    const text = readFileSync(`/proc/${pid}/${field === "Pss" ? "smaps_rollup" : "status"}`, "utf8");
    const line = text.split("\n").find((l) => l.startsWith(field === "Pss" ? "Pss:" : "VmRSS:"));
    return line ? Number(line.split(/\s+/)[1]) : 0;
  } catch {
    return 0;
  }
}

// The helper that watches the screen for the page's first paint.
const watcher = join(mkdtempSync(join(tmpdir(), "vantor-bench-")), "paint_watch");
execFileSync("cc", ["-O2", "-o", watcher, new URL("./paint_watch.c", import.meta.url).pathname, "-lX11"]);

// A plain start, as a user's: from spawning the program until the page's text is on screen, then
// the idle memory of that process and its web processes.
async function directStart(measureMemory) {
  const env = { ...process.env };
  delete env.VANTOR_WEBDRIVER_AUTOMATION;
  const start = performance.now();
  const child = spawn(launcher, [], { env, stdio: "ignore" });
  const watch = spawn(watcher, ["Vantor"], { stdio: "ignore" });
  const code = await new Promise((resolve) => watch.once("exit", resolve));
  if (code !== 0) throw new Error("paint_watch failed");
  const ms = performance.now() - start;
  let memory = null;
  if (measureMemory) {
    await sleep(3000);
    const processes = descendants(child.pid);
    memory = {
      count: processes.length - 1,
      rssKb: processes.reduce((sum, p) => sum + memoryKb(p, "VmRSS"), 0),
      pssKb: processes.reduce((sum, p) => sum + memoryKb(p, "Pss"), 0),
    };
  }
  child.kill("SIGTERM");
  await new Promise((resolve) => child.once("exit", resolve));
  await sleep(300);
  return { ms, memory };
}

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
    // running already, so that start is reported apart.
    const cold = await directStart(false);
    const starts = [];
    let memory;
    for (let i = 0; i < 5; i += 1) {
      const run = await directStart(i === 4);
      starts.push(run.ms);
      if (run.memory) memory = run.memory;
    }

    const session = await driver.session(launcher);
    const ours = await session.run(ROUND_TRIPS, [1000, 8, false]);
    const bare = await session.run(ROUND_TRIPS, [1000, 8, true]);
    await session.close();

    const f = (n) => n.toFixed(1);
    console.log(`start-up, process start to the page on screen: ${f(median(starts))} ms median of 5 (first start in a fresh session: ${f(cold.ms)} ms)`);
    console.log(`idle memory, launcher + ${memory.count} web processes: RSS ${f(memory.rssKb / 1024)} MiB, PSS ${f(memory.pssKb / 1024)} MiB`);
    console.log(`round trip, 1,000 sequential: ${f(ours.sequential)} us per call (bare WebKit message ${f(bare.sequential)} us)`);
    console.log(`round trip, 1,000 with 8 in flight: ${f(ours.parallel)} us per call (bare WebKit message ${f(bare.parallel)} us)`);
    console.log(
      `ours ${f(ours.sequential)} / ${f(ours.parallel)} us, reference ${f(bare.sequential)} / ${f(bare.parallel)} us, ` +
        `ratio ${(ours.sequential / bare.sequential).toFixed(2)} / ${(ours.parallel / bare.parallel).toFixed(2)}`,
    );
  } finally {
    driver.stop();
  }
}

await main();
