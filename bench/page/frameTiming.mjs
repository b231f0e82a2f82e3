// Page-side probe for globe benchmarks: wraps the window's frame callbacks so that each one's
// script time lands in window.globeFrames (ms). The globe looks requestAnimationFrame up on every
// frame, so the probe also works when it is injected after the page has started (for example
// through WebDriver's execute script in the real shell).
export function timeFrames() {
  const frames = [];
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) =>
    request((t) => {
      const start = performance.now();
      callback(t);
      frames.push(performance.now() - start);
    });
  window.globeFrames = frames;
}

/**
 * Median, 95th percentile, mean and maximum of a list of frame times. The mean is the figure to
 * compare when work is spread unevenly over frames (a layer redrawn every few frames).
 */
export function frameFigures(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))] ?? Number.NaN;
  const mean = sorted.length === 0 ? Number.NaN : sorted.reduce((sum, time) => sum + time, 0) / sorted.length;
  return { count: sorted.length, median: at(0.5), p95: at(0.95), mean, max: sorted.at(-1) ?? Number.NaN };
}

/**
 * Runs in the page: whether it is cross-origin isolated and the smallest step of its clock in ms
 * (whole milliseconds in WebKit and a tenth in Chromium without isolation, 20 µs or finer with).
 */
export function clockStep() {
  let step = Infinity;
  let last = performance.now();
  const end = last + 50;
  for (let now = last; now < end; now = performance.now()) {
    if (now !== last) step = Math.min(step, now - last);
    last = now;
  }
  return { isolated: self.crossOriginIsolated === true, step };
}

/** The headers that make a page cross-origin isolated, so that its clock is fine enough to time a frame. */
export const ISOLATION_HEADERS = {
  "cross-origin-opener-policy": "same-origin",
  "cross-origin-embedder-policy": "require-corp",
};
