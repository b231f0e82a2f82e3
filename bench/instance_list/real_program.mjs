#!/usr/bin/env node
// The 40,000-file listing inside the real program (see README): the launcher's own page lists a big
// instance through its bridge (page_probe.js through WebKitWebDriver) while it keeps calling an
// unrelated command, draws animation frames and handles pointer motion, and window_probe pings the
// window from outside as a window manager does. Each round is one listing and then an idle spell of
// the same length with nothing listed. Prints per round the longest call, frame gap, ping and
// stretch without pointer motion handled, for the listing and for the idle spell; then their medians
// and worst values against the goals.
//
//   node real_program.mjs --launcher PATH --window-probe PATH [--rounds N] [--files N]
// (bench/instance_list/real_program builds everything and provides a display when there is none)

import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { childrenOf, median, option, startDriver } from "../webdriver.mjs";

const launcher = option("launcher");
const windowProbe = option("window-probe");
const rounds = Number(option("rounds", "9"));
const files = Number(option("files", "40000"));
if (!launcher || !windowProbe) {
  console.error("usage: real_program.mjs --launcher PATH --window-probe PATH [--rounds N] [--files N]");
  process.exit(2);
}

// The layout of a big install: asset objects in 256 fan-out directories, libraries in Maven paths,
// logs and the client jar.
function makeInstance(dir, count) {
  const paths = [];
  const assets = count - 300;
  for (let i = 0; i < assets; i += 1) {
    const hash = ((BigInt(i) * 2654435761n) % 0xffffffffffn).toString(16).padStart(40, "0");
    paths.push(`assets/objects/${(i % 256).toString(16).padStart(2, "0")}/${hash}`);
  }
  for (let i = 0; i < 250; i += 1) {
    const lib = Math.floor(i / 5);
    paths.push(`libraries/org/example/lib${lib}/1.${i % 5}/lib${lib}-1.${i % 5}.jar`);
  }
  for (let i = 0; i < 49; i += 1) paths.push(`logs/log-${i}.txt`);
  paths.push("client.jar");
  const made = new Set();
  for (const path of paths) {
    const parent = dirname(join(dir, path));
    if (!made.has(parent)) {
      mkdirSync(parent, { recursive: true });
      made.add(parent);
    }
    writeFileSync(join(dir, path), "x");
  }
  return paths.length;
}

// Pings whose wait touches [start, end] (wall-clock ms): the longest.
function longestPing(pings, start, end) {
  let longest = 0;
  let count = 0;
  for (const { sent, ms } of pings) {
    if (sent + ms < start || sent > end) continue;
    longest = Math.max(longest, ms);
    count += 1;
  }
  return { longest, count };
}

const home = mkdtempSync(join(tmpdir(), "vantor-list-bench-"));
const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CACHE_HOME: join(home, "cache") };
const probe = readFileSync(new URL("./page_probe.js", import.meta.url), "utf8");
const driver = await startDriver(env);
const f = (n) => n.toFixed(1);
const load = () => loadavg().map((n) => n.toFixed(2)).join(", ");
try {
  const session = await driver.session(launcher);
  const { run } = session;
  await run("const done = arguments[arguments.length - 1]; const wait = () => window.__VANTOR_SHELL__ ? done(true) : setTimeout(wait, 20); wait();");
  const invoke = (cmd, args) =>
    run("const [cmd, args] = arguments; const done = arguments[arguments.length - 1];" +
        "window.__VANTOR_SHELL__.invoke(cmd, args).then(done, (error) => done({ error: String(error) }));", [cmd, args]);
  const big = await invoke("instance_dir", { loadoutId: "big" });
  const listed = makeInstance(big, files);
  await sleep(1500); // let the page's own start-up work settle

  const [program] = childrenOf(driver.pid);
  const pinger = spawn(windowProbe, [String(program)], { stdio: ["pipe", "pipe", "inherit"] });
  let pingText = "";
  pinger.stdout.on("data", (chunk) => {
    pingText += chunk;
  });
  const pingerDone = new Promise((resolve) => pinger.on("close", resolve));
  console.log(`load average at the start: ${load()}`);

  const listing = [];
  const idle = [];
  for (let i = 0; i < rounds; i += 1) {
    const round = await run(probe, [{ list: "big", other: "other" }]);
    if (round.error || round.entries !== listed) throw new Error(`round ${i + 1}: ${JSON.stringify(round)}`);
    listing.push(round);
    const quiet = await run(probe, [{ idleMs: round.windowMs, other: "other" }]);
    if (quiet.error) throw new Error(`idle round ${i + 1}: ${quiet.error}`);
    idle.push(quiet);
  }
  pinger.stdin.end();
  await pingerDone;
  await session.close();
  const pings = pingText
    .trim()
    .split("\n")
    .filter((line) => line.startsWith("ping "))
    .map((line) => {
      const [, sent, ms] = line.split(" ");
      return { sent: Number(sent), ms: Number(ms) };
    });
  for (const round of [...listing, ...idle]) {
    const ping = longestPing(pings, round.startEpoch, round.endEpoch);
    round.pingMs = ping.longest;
    round.pings = ping.count;
  }

  const line = (r) =>
    `call ${f(r.callMs)} ms (${r.calls}), frame gap ${f(r.frameGapMs)} ms (${r.frames}), ping ${f(r.pingMs)} ms (${r.pings}), ` +
    `no motion ${f(r.motionGapMs)} ms (${r.motions})`;
  for (let i = 0; i < rounds; i += 1) {
    console.log(`round ${i + 1}: listing of ${listing[i].entries} files, ${f(listing[i].windowMs)} ms to its answer in the page: ${line(listing[i])}`);
    console.log(`         idle for as long: ${line(idle[i])}`);
  }
  const figures = [
    ["calls", "callMs"],
    ["page frames", "frameGapMs"],
    ["window's ping", "pingMs"],
    ["no pointer motion", "motionGapMs"],
  ];
  const idleMotion = median(idle.map((r) => r.motionGapMs));
  for (const [name, key] of figures) {
    const during = listing.map((r) => r[key]);
    const quiet = idle.map((r) => r[key]);
    const limit = key === "motionGapMs" ? idleMotion + 20 : 50;
    const over = during.filter((ms) => ms > limit).length;
    console.log(
      `${name}: during the listing median ${f(median(during))} ms, longest ${f(Math.max(...during))} ms; ` +
        `idle median ${f(median(quiet))} ms, longest ${f(Math.max(...quiet))} ms; over ${f(limit)} ms in ${over} of ${rounds} rounds`,
    );
  }
  console.log(`load average at the end: ${load()}`);
  const middle = (key) => median(listing.map((r) => r[key]));
  console.log(
    `medians during a ${listed}-file listing: calls ${f(middle("callMs"))} ms, frames ${f(middle("frameGapMs"))} ms, ` +
      `ping ${f(middle("pingMs"))} ms (goal: at most 50 ms each); no motion ${f(middle("motionGapMs"))} ms against ` +
      `${f(idleMotion)} ms idle (goal: at most 20 ms over it)`,
  );
} finally {
  driver.stop();
  await sleep(200);
  rmSync(home, { recursive: true, force: true });
}
