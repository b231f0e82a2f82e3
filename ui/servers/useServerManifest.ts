// One loadout's manifest for a screen: fetched when the screen opens, whenever its server or
// loadout changes and on each retry. A new fetch aborts the one in flight, and an aborted fetch
// changes nothing.

import { useCallback, useEffect, useState } from "react";
import { isUnlockRefusal } from "../identity/keyringPrompt";
import type { LoadoutManifest } from "../loadout/loadoutManifest";
import { noSooner } from "../shell/retryPace";
import { fetchLoadoutManifest, type ManifestTarget } from "./manifest";

export type ServerManifestState =
  | { status: "loading" }
  | { status: "ready"; manifest: LoadoutManifest }
  | { status: "error"; message: string };

export type ManifestLoader = (target: ManifestTarget, signal: AbortSignal) => Promise<LoadoutManifest>;

const LOADING: ServerManifestState = { status: "loading" };

export const MANIFEST_FALLBACK_MESSAGE = "Could not load this loadout.";

function messageOf(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  // The keyring's own answer is a native text, but the player has something to do about it.
  if (isUnlockRefusal(error)) return String(error);
  return MANIFEST_FALLBACK_MESSAGE;
}

/** Loading until the manifest for exactly this target and attempt has answered. */
export function useServerManifest(
  target: ManifestTarget | null,
  load: ManifestLoader = (which, signal) => fetchLoadoutManifest(which, signal),
): ServerManifestState & { retry: () => void } {
  const [attempt, setAttempt] = useState(0);
  const origin = target?.vantorOrigin ?? "";
  const loadoutId = target?.loadoutId ?? "";
  const [answer, setAnswer] = useState<{ key: string; state: ServerManifestState } | null>(null);
  const key = `${origin}\u0000${loadoutId}\u0000${attempt}`;

  useEffect(() => {
    if (!origin || !loadoutId) return undefined;
    const controller = new AbortController();
    // A retry shows its loading state at least a moment, however fast the answer.
    const loading = load({ vantorOrigin: origin, loadoutId }, controller.signal);
    (attempt > 0 ? noSooner(loading) : loading).then(
      (manifest) => {
        if (!controller.signal.aborted) setAnswer({ key, state: { status: "ready", manifest } });
      },
      (error: unknown) => {
        if (!controller.signal.aborted) setAnswer({ key, state: { status: "error", message: messageOf(error) } });
      },
    );
    return () => controller.abort();
    // `load` is read once per fetch: a caller passing a new function each render must not
    // fetch again on every render.
  }, [key]);

  const retry = useCallback(() => setAttempt((count) => count + 1), []);
  const state = answer && answer.key === key ? answer.state : LOADING;
  return { ...state, retry };
}
