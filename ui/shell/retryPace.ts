// A retry the player asked for shows its working state until the new answer, and at least for a
// moment: a failure that comes straight back would otherwise leave the screen looking as if
// nothing had been tried.

/** How long a retry's working state stays at the least. */
export const RETRY_SHOWN_MS = 600;

/** Resolves once `ms` have passed since `startedAt` (a `Date.now()` reading); at once after that. */
export function shownSince(startedAt: number, ms: number = RETRY_SHOWN_MS): Promise<void> {
  const left = startedAt + ms - Date.now();
  return left > 0 ? new Promise((resolve) => setTimeout(resolve, left)) : Promise.resolve();
}

/** The work's own answer or failure, no sooner than `ms` from now. */
export function noSooner<T>(work: Promise<T>, ms: number = RETRY_SHOWN_MS): Promise<T> {
  const shown = shownSince(Date.now(), ms);
  return work.then(
    (value) => shown.then(() => value),
    (error: unknown) =>
      shown.then(() => {
        throw error;
      }),
  );
}
