// Frames the test paints by hand: `requestAnimationFrame` callbacks wait until `paint`, which
// runs them and then the tasks they queued (what a browser runs just after the paint).

export interface ScriptedFrames {
  /** Frame callbacks waiting for the next frame. */
  waiting(): number;
  /** Paints one frame. Real timers only. */
  paint(): Promise<void>;
}

export function scriptedFrames(): ScriptedFrames {
  let queue: FrameRequestCallback[] = [];
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
    queue.push(callback);
    return queue.length;
  });
  return {
    waiting: () => queue.length,
    async paint() {
      const due = queue;
      queue = [];
      for (const callback of due) callback(performance.now());
      await new Promise((resolve) => setTimeout(resolve, 0));
    },
  };
}

/** A pace that lets every step go at once, for tests about something else. */
export const noPause = (): void => {};
