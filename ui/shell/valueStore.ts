// The one pattern every page store follows: a module-level current value, a set of subscribers,
// and a view hook. A change replaces the value, lets the owner persist it, then notifies.

import { useSyncExternalStore } from "react";

export interface ValueStore<T> {
  get(): T;
  /** Replaces the value, runs `persist` with it, then calls every subscriber once. */
  set(next: T, persist?: (value: T) => void): void;
  subscribe(listener: () => void): () => void;
  /** Subscribes the calling component; it renders again after every change. */
  use(): T;
}

export function createValueStore<T>(initial: T): ValueStore<T> {
  let current = initial;
  const listeners = new Set<() => void>();
  const get = () => current;
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  };
  return {
    get,
    set(next, persist) {
      current = next;
      persist?.(next);
      // A copy, so a subscriber that unsubscribes (or subscribes) while being notified
      // neither skips nor doubles anyone.
      for (const listener of [...listeners]) listener();
    },
    subscribe,
    use() {
      return useSyncExternalStore(subscribe, get, get);
    },
  };
}

/** Local storage of the plain browser, or null where there is none (or it refuses access). */
export function browserStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export { isRecord } from "./jsonReaders";
