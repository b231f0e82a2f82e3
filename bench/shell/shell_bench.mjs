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

import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { createServer } from "node:net";
import { setTimeout as sleep } from "node:timers/promises";

const launcher = process.argv[2] ?? process.env.VANTOR_LAUNCHER ?? new URL("../../build/vantor-launcher", import.meta.url).pathname;

async function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function request(port, method, path, body, timeoutMs = 60000) {
  const response = await fetch(`http://127.0.0.1:${port}${path}`, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer)}`);
  return answer.value;
}

function childrenOf(pid) {
  const out = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {}
  }
  return out;
}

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

function processStartEpochMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  const startTicks = Number(fields[19]);
  const bootTime = Number(readFileSync("/proc/stat", "utf8").match(/^btime (\d+)$/m)[1]);
  return bootTime * 1000 + (startTicks * 1000) / 100; // USER_HZ is 100 on Linux x86-64
}

import { execFileSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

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

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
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

async function startSession(port) {
  const session = await request(port, "POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: launcher, args: [] } } },
  });
  const id = session.sessionId;
  await request(port, "POST", `/session/${id}/timeouts`, { script: 300000 });
  const run = (script, args = []) => request(port, "POST", `/session/${id}/execute/async`, { script, args }, 300000);
  return { id, run, close: () => request(port, "DELETE", `/session/${id}`) };
}

async function main() {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: { ...process.env, VANTOR_WEBDRIVER_AUTOMATION: "1" },
    stdio: "ignore",
  });
  try {
    for (let i = 0; ; i += 1) {
      try {
        await request(port, "GET", "/status", undefined, 2000);
        break;
      } catch (error) {
        if (i > 200) throw error;
        await sleep(50);
      }
    }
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

    const session = await startSession(port);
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
    driver.kill("SIGTERM");
  }
}

await main();
