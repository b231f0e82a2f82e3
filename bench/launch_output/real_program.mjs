#!/usr/bin/env node
// The game-output benchmark inside the real program (see README): the launcher's own page starts a
// game that prints N log-shaped lines as fast as it can (page_probe.js through WebKitWebDriver)
// and follows its "launch-log" events while it measures the animation frames. Prints per run the
// lines per second the page saw, the longest gap between two animation frames, and the game's own
// printing time; then the peak resident memory of the launcher and of its web process; then the
// references: the longest frame gap of the same page with nothing streaming, and the same game
// printing into a pipe that a plain reader drains and discards.
//
//   node real_program.mjs --launcher PATH --bench PATH --classes DIR [--lines N] [--runs R] [--long-lines]
// With --long-lines the games print 300 lines of 2 MiB each instead (a chatty game's worst), and it
// prints the launcher's memory before the first game, its peak and after the last one.
// (bench/launch_output/real_program builds everything and provides a display when there is none)

import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { childrenOf, median, option, startDriver } from "../webdriver.mjs";

const launcher = option("launcher");
const bench = option("bench");
const classes = option("classes");
const lines = Number(option("lines", "100000"));
const runs = Number(option("runs", "3"));
const longLines = process.argv.includes("--long-lines");
if (!launcher || !bench || !classes) {
  console.error("usage: real_program.mjs --launcher PATH --bench PATH --classes DIR [--lines N] [--runs R]");
  process.exit(2);
}

// Resets the kernel's peak resident size of a process (VmHWM), so that the next reading is the
// peak since now.
function resetPeak(pid) {
  try {
    writeFileSync(`/proc/${pid}/clear_refs`, "5");
  } catch {
    // Not ours to reset: the peak then covers the process's whole life.
  }
}

function status(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/status`, "utf8");
    const kib = (field) => Number((text.match(new RegExp(`^${field}:\\s+(\\d+)`, "m")) ?? [0, 0])[1]);
    return { name: (text.match(/^Name:\s+(.*)$/m) ?? [null, "?"])[1], rss: kib("VmRSS"), peak: kib("VmHWM") };
  } catch {
    return null;
  }
}

// The launcher (the driver's child) and its WebKit processes; the game is not the launcher's memory.
function launcherProcesses(driverPid) {
  const [program] = childrenOf(driverPid);
  if (!program) throw new Error("the launcher process was not found");
  const web = childrenOf(program).filter((pid) => (status(pid)?.name ?? "").startsWith("WebKit"));
  return { program, web };
}

// Current and peak resident memory (KiB) of the launcher and of each of its WebKit processes.
function memory(processes) {
  const out = { launcher: status(processes.program) };
  for (const pid of processes.web) {
    const s = status(pid);
    // Names as the kernel keeps them (15 characters).
    if (s) out[{ WebKitWebProces: "web process", WebKitNetworkPr: "network process" }[s.name] ?? s.name] = s;
  }
  return out;
}

// The same game outside the launcher, its output into a pipe drained and discarded.
function referenceRun(spec) {
  return new Promise((resolve, reject) => {
    const game = spawn(spec.javaPath, [...spec.jvmArgs, spec.mainClass, ...spec.gameArgs], { stdio: ["ignore", "pipe", "pipe"] });
    game.stdout.on("data", () => {});
    let errors = "";
    game.stderr.on("data", (chunk) => {
      errors += chunk;
    });
    game.on("error", reject);
    game.on("close", (code) => {
      const printed = /elapsed-ms=([0-9.]+)/.exec(errors);
      if (code !== 0 || !printed) reject(new Error(`reference game failed (${code}): ${errors}`));
      else resolve(Number(printed[1]));
    });
  });
}

// The longest gap between animation frames of the idle page over `ms`, once frames run steadily
// (the first ones after an idle spell come late, as in page_probe.js).
const IDLE_FRAMES = `
  const [ms] = arguments;
  const done = arguments[arguments.length - 1];
  const frames = [];
  const frame = (now) => {
    frames.push(now);
    if (frames.length < 30 || now - frames[29] < ms) return requestAnimationFrame(frame);
    let longest = 0;
    for (let i = 30; i < frames.length; i += 1) longest = Math.max(longest, frames[i] - frames[i - 1]);
    done(longest);
  };
  requestAnimationFrame(frame);
`;

// A game of 300 lines of 2 MiB: the page follows "launch-log" as the console does, and answers how
// many standard-output lines and bytes it saw once the game has ended. It does not read the tail:
// an answer of megabytes stays in the launcher's script context as garbage until that collects it,
// which is no memory of the game's.
const LONG_LINES = 300;
const LONG_PROBE = `
  const [spec, expected] = arguments;
  const done = arguments[arguments.length - 1];
  const shell = window.__VANTOR_SHELL__;
  let lines = 0;
  let bytes = 0;
  let finished;
  const all = new Promise((resolve) => { finished = resolve; });
  const channel = shell.channel((message) => {
    const payload = message && message.payload !== undefined ? message.payload : message;
    if (!payload || payload.stream !== "stdout") return;
    lines += 1;
    bytes += payload.line.length;
    if (lines === expected) finished();
  });
  (async () => {
    const eventId = await shell.invoke("plugin:event|listen", { event: "launch-log", handler: channel });
    const handle = await shell.invoke("launch_spawn", { spec });
    const exitCode = await shell.invoke("launch_wait", { id: handle.id });
    await Promise.race([all, new Promise((resolve) => setTimeout(resolve, 60000))]);
    await shell.invoke("plugin:event|unlisten", { event: "launch-log", eventId });
    shell.closeChannel(channel);
    done({ lines, bytes, exitCode });
  })().catch((error) => done({ error: String(error) }));
`;

const home = mkdtempSync(join(tmpdir(), "vantor-output-bench-"));
const env = {
  ...process.env,
  HOME: home,
  XDG_DATA_HOME: join(home, "data"),
  XDG_CACHE_HOME: join(home, "cache"),
};
// The game runs in an instance directory of the launcher's data directory, the only place
// launch_spawn starts a game in.
const spec = JSON.parse(execFileSync(bench, ["--classes", classes, "--lines", String(lines), "--print-spec"], { encoding: "utf8", env }));
mkdirSync(spec.gameDir, { recursive: true });
if (longLines) spec.gameArgs = [`fill-out:${LONG_LINES}:${2 * 1024 * 1024}`, "elapsed"];
const probe = readFileSync(new URL("./page_probe.js", import.meta.url), "utf8");
const driver = await startDriver(env);
const f = (n, digits = 0) => n.toFixed(digits);
const mib = (kib) => (kib / 1024).toFixed(1);
try {
  const session = await driver.session(launcher);
  const { run } = session;
  await run("const done = arguments[arguments.length - 1]; const wait = () => window.__VANTOR_SHELL__ ? done(true) : setTimeout(wait, 20); wait();");
  await sleep(1000); // let the page's own start-up work settle

  const processes = launcherProcesses(driver.pid);
  const before = memory(processes);
  for (const pid of [processes.program, ...processes.web]) resetPeak(pid);
  if (longLines) {
    for (let i = 0; i < runs; i += 1) {
      const result = await run(LONG_PROBE, [spec, LONG_LINES]);
      if (result.error || result.exitCode !== 0) throw new Error(`run ${i + 1}: ${JSON.stringify(result)}`);
      await sleep(2000); // the pumps end and give their memory back
      const now = memory(processes);
      console.log(
        `run ${i + 1}: the page saw ${result.lines} of ${LONG_LINES} lines, ${mib(result.bytes / 1024)} MiB of text; ` +
          `launcher ${mib(now.launcher.rss)} MiB after it`,
      );
    }
    await sleep(8000); // what the launcher still holds once it has settled
    const after = memory(processes);
    await session.close();
    const web = after["web process"];
    console.log(
      `launcher memory: before ${mib(before.launcher.rss)} MiB, peak ${mib(after.launcher.peak)} MiB, after ${mib(after.launcher.rss)} MiB ` +
        `(after - before ${mib(after.launcher.rss - before.launcher.rss)} MiB)` +
        (web ? `; web process before ${mib(before["web process"]?.rss ?? 0)} MiB, peak ${mib(web.peak)} MiB, after ${mib(web.rss)} MiB` : ""),
    );
  } else {
  const idleGap = await run(IDLE_FRAMES, [3000]);
  const results = [];
  for (let i = 0; i < runs; i += 1) {
    const result = await run(probe, [spec]);
    if (result.error || result.lines !== lines || result.outOfOrder || result.exitCode !== 0) {
      throw new Error(`run ${i + 1}: ${JSON.stringify(result)}`);
    }
    const reference = await referenceRun(spec);
    results.push({ ...result, reference });
    console.log(
      `run ${i + 1}: the page saw ${result.shown} of ${result.lines} lines (the rest counted in their place) in ${f(result.deliverySeconds, 3)} s (${f(result.linesPerSecond)} lines/s); ` +
        `longest gap between animation frames ${f(result.longestFrameGapMs, 1)} ms (${result.framesWhileStreaming} frames); game printing time ${f(result.gamePrintingMs)} ms ` +
        `in the launcher, ${f(reference)} ms into a drained pipe`,
    );
  }
  const after = memory(processes);
  await session.close();

  const rate = median(results.map((r) => r.linesPerSecond));
  const gap = Math.max(...results.map((r) => r.longestFrameGapMs));
  const printing = median(results.map((r) => r.gamePrintingMs));
  const reference = median(results.map((r) => r.reference));
  console.log(`lines per second seen by the page: ${f(rate)} (median of ${runs} runs of ${lines} lines)`);
  console.log(`longest gap between animation frames while streaming: ${f(gap, 1)} ms (idle page over 3 s: ${f(idleGap, 1)} ms)`);
  const peaks = Object.entries(after).map(([name, s]) => `${name} ${mib(s.peak)} MiB (${mib(before[name]?.rss ?? 0)} MiB before the first game)`);
  const together = Object.values(after).reduce((sum, s) => sum + s.peak, 0);
  const togetherBefore = Object.values(before).reduce((sum, s) => sum + s.rss, 0);
  console.log(`peak RSS while the games ran: ${peaks.join(", ")}; together ${mib(together)} MiB (${mib(togetherBefore)} MiB before)`);
  console.log(`every line arrived once and in order, or was counted in its place: ${runs} runs of ${lines} lines`);
  const memoryRatio = after.launcher.peak / before.launcher.rss;
  console.log(
    `ours: frame gap ${f(gap, 1)} ms, game printing ${f(printing)} ms, launcher peak ${mib(after.launcher.peak)} MiB; ` +
      `reference: idle frame gap ${f(idleGap, 1)} ms, drained pipe ${f(reference)} ms, launcher before ${mib(before.launcher.rss)} MiB; ` +
      `ratio ${(gap / idleGap).toFixed(2)} / ${(printing / reference).toFixed(2)} / ${memoryRatio.toFixed(2)} ` +
      `(tree ${(together / togetherBefore).toFixed(2)})`,
  );
  }
} finally {
  driver.stop();
  await sleep(200);
  rmSync(home, { recursive: true, force: true });
}
