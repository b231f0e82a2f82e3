// An effect that runs once per mounted component, also under the development double mount
// (mount, unmount, mount again at once): the second mount finds the first still alive, and its
// cleanup runs only when the component has really gone. A step can be held back until `when`
// first holds (the first painted frame, say); it then runs once and stays.

import { useEffect, useRef } from "react";

type Cleanup = void | (() => void);

export function useStartupEffect(effect: () => Cleanup, when = true): void {
  const cleanupRef = useRef<Cleanup>(undefined);
  const startedRef = useRef(false);
  const teardownTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    if (teardownTimer.current !== null) {
      clearTimeout(teardownTimer.current);
      teardownTimer.current = null;
    }
    if (when && !startedRef.current) {
      startedRef.current = true;
      cleanupRef.current = effect();
    }
    return () => {
      teardownTimer.current = setTimeout(() => {
        teardownTimer.current = null;
        startedRef.current = false;
        const cleanup = cleanupRef.current;
        cleanupRef.current = undefined;
        if (typeof cleanup === "function") cleanup();
      }, 0);
    };
    // The effect is taken from the render where `when` first holds: it is a start-up step, not a
    // reaction.
  }, [when]);
}
