// The same measurement inside the real program: run in the launcher's page (for example with
// WebKitWebDriver's "execute async script"), with the LaunchSpecDto that
// `launch_output_bench --classes DIR --print-spec GAME_DIR` prints as the first argument.
// It subscribes to "launch-log", starts the game with launch_spawn once animation frames run
// steadily, counts the game's standard-output lines and measures the longest time without an
// animation frame while they stream in: a window that freezes shows as a long gap. The game's own
// "elapsed-ms=" line on standard error is its printing time (a game held up on its pipe prints
// slower). When the page falls behind, the launcher drops the oldest lines waiting for it and says
// so in one line ("[vantor-launcher] N lines not shown here; …"): those count as arrived, in their
// place. Answers {lines (seen or counted so), shown (seen), expected, outOfOrder (the first line out
// of order, or null), deliverySeconds, linesPerSecond, longestFrameGapMs, framesWhileStreaming,
// gamePrintingMs, exitCode} through the driver's callback (the last argument).
const spec = arguments[0];
const done = arguments[arguments.length - 1];
const shell = window.__VANTOR_SHELL__;
const expected = Number(String(spec.gameArgs[0]).split(":")[1]);
let lines = 0;
let shown = 0;
let first = 0;
let last = 0;
let gamePrintingMs = null;
let outOfOrder = null;
let streaming = true;
const frames = [];
let steady;
const framesRunning = new Promise((resolve) => {
  steady = resolve;
});
const frame = (now) => {
  frames.push(now);
  // The first frames after an idle spell come late; measure from a steady cadence on.
  if (frames.length === 30) steady();
  if (streaming) requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
let finished;
const allLines = new Promise((resolve) => {
  finished = resolve;
});
const channel = shell.channel((message) => {
  const payload = message && message.payload !== undefined ? message.payload : message;
  if (!payload) return;
  if (payload.stream === "stderr") {
    const printed = /elapsed-ms=([0-9.]+)/.exec(payload.line);
    if (printed) gamePrintingMs = Number(printed[1]);
    return;
  }
  const now = performance.now();
  if (lines === 0) first = now;
  last = now;
  const skipped = /^\[vantor-launcher\] (\d+) lines not shown here/.exec(payload.line);
  if (skipped) {
    lines += Number(skipped[1]);
  } else {
    lines += 1;
    shown += 1;
    // The game numbers its lines from 1: each must arrive once, in order.
    if (outOfOrder === null && !payload.line.endsWith(` ${lines}`)) outOfOrder = { at: lines, line: payload.line };
  }
  if (lines >= expected) finished();
});
(async () => {
  const eventId = await shell.invoke("plugin:event|listen", { event: "launch-log", handler: channel });
  await framesRunning;
  const handle = await shell.invoke("launch_spawn", { spec });
  const exitCode = await shell.invoke("launch_wait", { id: handle.id });
  await Promise.race([allLines, new Promise((resolve) => setTimeout(resolve, 30000))]);
  // One more frame, so the gap that holds the last line is closed.
  await new Promise((resolve) => requestAnimationFrame(resolve));
  streaming = false;
  await shell.invoke("plugin:event|unlisten", { event: "launch-log", eventId });
  shell.closeChannel(channel);
  let longestFrameGapMs = 0;
  let framesWhileStreaming = 0;
  for (let i = 1; i < frames.length; i += 1) {
    if (frames[i] < first || frames[i - 1] > last) continue;
    longestFrameGapMs = Math.max(longestFrameGapMs, frames[i] - frames[i - 1]);
    framesWhileStreaming += 1;
  }
  const deliverySeconds = (last - first) / 1000;
  done({ lines, shown, expected, outOfOrder, deliverySeconds, linesPerSecond: lines / deliverySeconds, longestFrameGapMs, framesWhileStreaming, gamePrintingMs, exitCode });
})().catch((error) => done({ error: String(error) }));
