// One round inside the real program's page (run with WebKitWebDriver's "execute async script"):
// while the page keeps calling an unrelated command (instance_dir of another loadout) one call at
// a time, draws animation frames and handles the pointer motion that window_probe sends, it either
// lists the big instance through the page's bridge (arguments[0].list: the loadout) or, for the idle
// figures, does nothing for arguments[0].idleMs. The window measured runs from the listing's call to
// its answer in the page's hands (the bridge's parse of the answer included) and a little past it.
// Answers through the driver's callback (the last argument):
//   { startEpoch, endEpoch (the window in wall-clock ms), windowMs, entries (listed, or null),
//     callMs, frameGapMs, motionGapMs (the longest of each touching the window), calls, frames,
//     motions (how many of each touched it) }
const [options] = arguments;
const done = arguments[arguments.length - 1];
const shell = window.__VANTOR_SHELL__;
const tail = 250; // ms recorded past the window, so a gap that holds its end is closed

const frames = [];
const motions = [];
const calls = [];
let recording = true;
const frame = (now) => {
  frames.push(now);
  if (recording) requestAnimationFrame(frame);
};
const onMotion = () => motions.push(performance.now());
window.addEventListener("mousemove", onMotion, { capture: true, passive: true });
requestAnimationFrame(frame);
const calling = (async () => {
  while (recording) {
    const sent = performance.now();
    await shell.invoke("instance_dir", { loadoutId: options.other });
    calls.push([sent, performance.now()]);
    await new Promise((resolve) => setTimeout(resolve, 1));
  }
})();

// The longest gap between two consecutive times that touches [start, end].
function longestGap(times, start, end) {
  let longest = 0;
  let count = 0;
  for (let i = 1; i < times.length; i += 1) {
    if (times[i] < start || times[i - 1] > end) continue;
    longest = Math.max(longest, times[i] - times[i - 1]);
    count += 1;
  }
  return { longest, count };
}

(async () => {
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  // Frames, calls and motion running steadily first: the first frames after an idle spell come late.
  while (frames.length < 30 || motions.length < 30 || calls.length < 10) await sleep(20);
  await sleep(200);
  const start = performance.now();
  let entries = null;
  if (options.list) {
    const answer = await shell.invoke("instance_list", { loadoutId: options.list });
    entries = answer.length;
  } else {
    await sleep(options.idleMs);
  }
  const end = performance.now();
  await sleep(tail);
  recording = false;
  await calling;
  window.removeEventListener("mousemove", onMotion, { capture: true });
  const touching = calls.filter(([sent, answered]) => answered >= start && sent <= end);
  const frameGap = longestGap(frames, start, end);
  const motionGap = longestGap(motions, start, end);
  done({
    startEpoch: performance.timeOrigin + start,
    endEpoch: performance.timeOrigin + end,
    windowMs: end - start,
    entries,
    callMs: Math.max(0, ...touching.map(([sent, answered]) => answered - sent)),
    frameGapMs: frameGap.longest,
    motionGapMs: motionGap.longest,
    calls: touching.length,
    frames: frameGap.count,
    motions: motionGap.count,
  });
})().catch((error) => done({ error: String(error) }));
