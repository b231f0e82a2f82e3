// The globe's animation loop: one frame of work per display frame, and none at all while the globe
// is off screen or the page is hidden. No timers: the loop only ever waits on frame callbacks.

import type { GlobeCamera } from "./camera";
import { FASTEST_RING_GROWTH } from "./drawGlobe";
import { NODE_LIFT } from "./hitTest";

/** While the globe only coasts it is still drawn at least this often (25 frames a second). */
const COASTING_MAX_MS = 40;

/**
 * The longest the globe may go between two drawn frames (ms; 0 for every frame). While it only
 * coasts (no drag, no eased move, no highlighted or hovered server with its faster rings and
 * comets), everything on it moves slowly: the rings grow, the nodes float round at 1.35 radii.
 * A frame may then be left out as long as nothing moves by half a device pixel or more between
 * two drawn frames, and a software-drawn page spends most of a frame's time putting it on screen.
 */
export function coastingInterval(camera: GlobeCamera, radius: number, ratio: number, selection: boolean): number {
  if (camera.dragging || camera.easeStart !== 0 || selection) return 0;
  // Degrees per 16 ms at the nodes' height, in CSS pixels per ms.
  const turn = ((Math.abs(camera.vLon) + Math.abs(camera.vPitch)) * Math.PI * NODE_LIFT * radius) / 180 / 16;
  return Math.min(COASTING_MAX_MS, 0.5 / (ratio * Math.max(FASTEST_RING_GROWTH, turn)));
}

export interface FrameClock {
  request(callback: (t: number) => void): number;
  cancel(handle: number): void;
}

/** The window's frame callbacks, looked up on each call so a benchmark can wrap them. */
export const windowFrameClock: FrameClock = {
  request: (callback) => window.requestAnimationFrame(callback),
  cancel: (handle) => window.cancelAnimationFrame(handle),
};

export class GlobeLoop {
  private handle = 0;
  private pageShown = true;
  private stopped = true;

  constructor(
    private readonly camera: GlobeCamera,
    private readonly frame: (t: number) => void,
    private readonly clock: FrameClock = windowFrameClock,
  ) {}

  get running(): boolean {
    return this.handle !== 0;
  }

  start(): void {
    this.stopped = false;
    this.resume();
  }

  stop(): void {
    this.stopped = true;
    if (this.handle !== 0) this.clock.cancel(this.handle);
    this.handle = 0;
  }

  /** Follows the intersection observer. Leaving the screen stops the loop at its next frame. */
  setOnScreen(onScreen: boolean): void {
    this.camera.visible = onScreen;
    if (onScreen) this.resume();
  }

  setPageShown(shown: boolean): void {
    this.pageShown = shown;
    if (shown) {
      this.resume();
    } else if (this.handle !== 0) {
      this.clock.cancel(this.handle);
      this.handle = 0;
    }
  }

  private shouldRun(): boolean {
    return !this.stopped && this.camera.visible && this.pageShown;
  }

  private resume(): void {
    if (this.handle !== 0 || !this.shouldRun()) return;
    // A restart moves the camera by one ordinary frame, however long the loop was stopped.
    this.camera.lastFrame = 0;
    this.handle = this.clock.request(this.tick);
  }

  private readonly tick = (t: number): void => {
    this.handle = 0;
    if (!this.shouldRun()) return;
    this.frame(t);
    if (this.handle === 0 && this.shouldRun()) this.handle = this.clock.request(this.tick);
  };
}
