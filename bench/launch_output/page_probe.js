// The same measurement inside the real program: run in the launcher's page (for example with
// WebKitWebDriver's "execute async script"), with the LaunchSpecDto that
// `launch_output_bench --classes DIR --print-spec GAME_DIR` prints as the first argument.
// It subscribes to "launch-log", starts the game with launch_spawn, counts the game's standard-output
// lines and measures the longest gap between two animation frames while they stream in: a window
// that freezes shows as a long gap. Answers {lines, expected, deliverySeconds, linesPerSecond,
// longestFrameGapMs, exitCode} through the driver's callback (the last argument).
const spec = arguments[0];
const done = arguments[arguments.length - 1];
const shell = window.__VANTOR_SHELL__;
const expected = Number(String(spec.gameArgs[0]).split(":")[1]);
let lines = 0;
let first = 0;
let last = 0;
let longestGap = 0;
let previousFrame = performance.now();
let streaming = true;
let finished;
const allLines = new Promise((resolve) => {
  finished = resolve;
});
const frame = (now) => {
  longestGap = Math.max(longestGap, now - previousFrame);
  previousFrame = now;
  if (streaming) requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
const channel = shell.channel((message) => {
  const payload = message && message.payload !== undefined ? message.payload : message;
  if (!payload || payload.stream !== "stdout") return;
  const now = performance.now();
  if (lines === 0) first = now;
  lines += 1;
  last = now;
  if (lines === expected) finished();
});
(async () => {
  const eventId = await shell.invoke("plugin:event|listen", { event: "launch-log", handler: channel });
  const handle = await shell.invoke("launch_spawn", { spec });
  const exitCode = await shell.invoke("launch_wait", { id: handle.id });
  await Promise.race([allLines, new Promise((resolve) => setTimeout(resolve, 30000))]);
  streaming = false;
  await shell.invoke("plugin:event|unlisten", { event: "launch-log", eventId });
  shell.closeChannel(channel);
  const deliverySeconds = (last - first) / 1000;
  done({ lines, expected, deliverySeconds, linesPerSecond: lines / deliverySeconds, longestFrameGapMs: longestGap, exitCode });
})().catch((error) => done({ error: String(error) }));
