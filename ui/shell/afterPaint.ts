// Work that is not on screen waits until the screen has been painted, so that the first frames
// (and the first clicks on them) do not share the page's one thread with it.

import { useEffect, useState } from "react";

/**
 * Resolves once the next frame has been painted: a frame callback runs just before the paint, and
 * a task queued from it runs just after. Without frames (a page in the background, a test without
 * them) a plain task stands in.
 */
export function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== "function") {
      setTimeout(resolve, 0);
      return;
    }
    requestAnimationFrame(() => setTimeout(resolve, 0));
  });
}

/**
 * False on the component's first render, true once the frame that first showed it has been
 * painted; it never goes back for the component's life.
 */
export function usePainted(): boolean {
  const [painted, setPainted] = useState(false);
  useEffect(() => {
    if (painted) return;
    let alive = true;
    void afterPaint().then(() => {
      if (alive) setPainted(true);
    });
    return () => {
      alive = false;
    };
  }, [painted]);
  return painted;
}
