// The system keyring's unlock prompt as the page sees it: whether it is up now (the native side
// says so while a call waits on it), and whether the player turned it away. A prompt turned away
// is not brought up again by the page on its own: until the player acts (a Try again, or signing
// in), every call that needs the locked keyring fails at once with the same answer.

import { listenUntilStopped } from "../shell/bridge";
import type { FailureWords } from "../shell/networkFailure";
import { createPageStore } from "../shell/valueStore";

/** The native rejection of a call whose unlock prompt the player dismissed. */
export const KEYRING_DISMISSED = "keychain unavailable: the keyring's unlock prompt was dismissed";
const UNLOCK_REFUSED = "keychain unavailable: the keyring's unlock prompt was";

/** What a screen says while one of its steps waits on the prompt. */
export const KEYRING_ASKING_TEXT = "Unlock your keyring to go on";
export const KEYRING_ASKING_HINT = "The system keyring is asking for its password in a window of its own.";

const UNLOCK_PROMPT_EVENT = "keyring:unlock-prompt";

export interface KeyringPromptState {
  /** The unlock prompt is on screen. */
  asking: boolean;
  /** The player turned the prompt away (or left it unanswered) and has not asked again since. */
  turnedAway: boolean;
}

const store = createPageStore<KeyringPromptState>(() => ({ asking: false, turnedAway: false }));
// Prompts shown so far, so a call can tell whether the keyring was unlocked for it.
let promptsShown = 0;
const unlockedListeners = new Set<() => void>();

function change(patch: Partial<KeyringPromptState>): void {
  const current = store.get();
  const next = { ...current, ...patch };
  if (next.asking !== current.asking || next.turnedAway !== current.turnedAway) store.set(next);
}

/** Follows the native side's word on the prompt until stopped. Started before any call can ask. */
export function watchKeyringPrompt(): () => void {
  return listenUntilStopped<unknown>(
    UNLOCK_PROMPT_EVENT,
    (payload) => {
      const shown = typeof payload === "object" && payload !== null && (payload as { shown?: unknown }).shown === true;
      if (shown) promptsShown += 1;
      change({ asking: shown });
    },
    "keyring prompt subscription failed",
  );
}

export function useKeyringPrompt(): KeyringPromptState {
  return store.use();
}

export function currentKeyringPrompt(): KeyringPromptState {
  return store.get();
}

function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return "";
}

/** Whether the failure is the player's (or nobody's) answer to an unlock prompt. */
export function isUnlockRefusal(failure: unknown): boolean {
  return failureText(failure).startsWith(UNLOCK_REFUSED);
}

/** Notes a call's rejection: an unlock prompt turned away keeps every later call from asking. */
export function noteKeyringAnswer(failure: unknown): void {
  if (isUnlockRefusal(failure)) change({ turnedAway: true, asking: false });
}

/**
 * Fails at once, as the native side would after the prompt, while the player has turned the
 * prompt away; otherwise runs the call and notes how it ended.
 */
export async function askingKeyring<T>(call: () => Promise<T>): Promise<T> {
  if (store.get().turnedAway) throw KEYRING_DISMISSED;
  const before = promptsShown;
  let answer: T;
  try {
    answer = await call();
  } catch (error) {
    noteKeyringAnswer(error);
    throw error;
  }
  // The player unlocked the keyring for this call: what waited on it may go on.
  if (promptsShown !== before) for (const listener of [...unlockedListeners]) listener();
  return answer;
}

/** Calls `listener` whenever the player has unlocked the keyring at its prompt; answers the stop. */
export function onKeyringUnlocked(listener: () => void): () => void {
  unlockedListeners.add(listener);
  return () => {
    unlockedListeners.delete(listener);
  };
}

/** The player acted (a Try again, a sign-in): the next call may bring the prompt up again. */
export function letKeyringAsk(): void {
  change({ turnedAway: false });
}

/** A Try again: the player's own say, so the keyring may ask again before `retry` runs. */
export function tryingAgain(retry: () => void): () => void {
  return () => {
    letKeyringAsk();
    retry();
  };
}

/** The words of an error box for a keyring that stayed locked, or null for any other failure. */
export function keyringFailureWords(failure: unknown): FailureWords | null {
  if (!isUnlockRefusal(failure)) return null;
  return {
    lead: "The system keyring stayed locked, so Vantor can't use your account. Try again, and unlock the keyring when it asks.",
    detail: failureText(failure),
    retry: true,
  };
}
