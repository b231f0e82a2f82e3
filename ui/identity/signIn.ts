// The sign-in service: the device-code sign-in over the native sign-in commands, the stored
// refresh token turned into the player's identity, restoring the profile at start and signing
// out. Only the native side ever holds the refresh token.

import { invoke, isDesktopShell } from "../shell/bridge";
import { shellFetch, type FetchLike } from "../shell/http";
import { nonEmptyText, numberOr, textOf } from "../shell/jsonReaders";
import { keptForPageLife } from "../shell/pageLife";
import { currentProfile, setProfile } from "../shell/profileStore";
import { MinecraftAuthError, runIdentityChain } from "./identityChain";
import { askingKeyring, isUnlockRefusal, letKeyringAsk, noteKeyringAnswer } from "./keyringPrompt";
import { microsoftClientId, microsoftScope } from "./microsoft";

const LOG_PREFIX = "[vantor-launcher]";

/** What the player needs to finish a device-code sign-in in the browser. */
export interface DeviceCodePrompt {
  userCode: string;
  verificationUri: string;
  message: string | null;
  /** Seconds. */
  expiresIn: number;
}

export type DeviceSignInResult =
  | { ok: true }
  | { ok: false; reason: "cancelled" | "expired" | "declined" }
  | { ok: false; reason: "error"; message: string };

/** Everything the game needs of the player. */
export interface MinecraftIdentity {
  uuid: string;
  username: string;
  /** The Minecraft services access token. */
  accessToken: string;
}

interface DeviceCodeInfo {
  userCode?: unknown;
  verificationUri?: unknown;
  expiresIn?: unknown;
  interval?: unknown;
  message?: unknown;
}

interface DevicePollResult {
  status?: unknown;
  message?: unknown;
}

const DESKTOP_ONLY = "Sign-in is only available in the desktop app.";
const SLOW_DOWN_STEP_S = 5;
const ACCOUNT_NOT_SAVED_TEXT =
  "Your account couldn't be saved to the system keyring. Make sure a keyring is set up and unlocked, then try again.";
export const KEYRING_STAYED_LOCKED_TEXT =
  "The system keyring stayed locked, so your account wasn't saved. Try again, and unlock the keyring when it asks.";

/**
 * A poll the native side rejected because the refresh token could not be stored. Polling on would
 * only wait for the code to expire: Microsoft has already handed over the token once.
 */
function isKeyringRefusal(error: unknown): boolean {
  const text = signInErrorText(error);
  return text.startsWith("keychain unavailable") || text.startsWith("store refresh token");
}

/** The text to show for any thrown value. */
export function signInErrorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return "Sign-in failed.";
}

/** Waits, ending early when the signal aborts. */
function wait(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal?.aborted) {
      resolve();
      return;
    }
    const done = () => {
      clearTimeout(timer);
      signal?.removeEventListener("abort", done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    signal?.addEventListener("abort", done, { once: true });
  });
}

/**
 * Runs a device-code sign-in: starts it, hands the code to `onPrompt`, then polls until the
 * player finishes, declines, the code expires or the signal aborts. Never throws.
 */
export async function signInWithDeviceCode(
  onPrompt: (prompt: DeviceCodePrompt) => void,
  signal?: AbortSignal,
): Promise<DeviceSignInResult> {
  if (!isDesktopShell()) return { ok: false, reason: "error", message: DESKTOP_ONLY };
  // Signing in is the player's own step: the keyring may ask to be unlocked again.
  letKeyringAsk();
  let info: DeviceCodeInfo;
  try {
    const answer = await invoke<DeviceCodeInfo | null>("auth_device_start", {
      clientId: microsoftClientId,
      scope: microsoftScope,
    });
    info = answer ?? {};
  } catch (error) {
    return { ok: false, reason: "error", message: signInErrorText(error) };
  }

  const expiresIn = numberOr(info.expiresIn, 0);
  try {
    onPrompt({
      userCode: textOf(info.userCode),
      verificationUri: textOf(info.verificationUri),
      message: typeof info.message === "string" ? info.message : null,
      expiresIn,
    });
  } catch (error) {
    return { ok: false, reason: "error", message: signInErrorText(error) };
  }

  let intervalS = Math.max(numberOr(info.interval, 0), 1);
  const deadline = Date.now() + expiresIn * 1000;
  while (Date.now() < deadline) {
    if (signal?.aborted) return { ok: false, reason: "cancelled" };
    await wait(intervalS * 1000, signal);
    if (signal?.aborted) return { ok: false, reason: "cancelled" };
    let poll: DevicePollResult | null;
    try {
      poll = await invoke<DevicePollResult | null>("auth_device_poll", { clientId: microsoftClientId });
    } catch (error) {
      noteKeyringAnswer(error);
      if (isKeyringRefusal(error)) {
        console.warn(`${LOG_PREFIX} sign-in could not be saved: ${signInErrorText(error)}`);
        const message = isUnlockRefusal(error) ? KEYRING_STAYED_LOCKED_TEXT : ACCOUNT_NOT_SAVED_TEXT;
        return { ok: false, reason: "error", message };
      }
      // Any other failed poll (network, a passing refusal) is tried again at the next turn.
      continue;
    }
    switch (poll?.status) {
      case "complete":
        return { ok: true };
      case "pending":
        break;
      case "slow_down":
        intervalS += SLOW_DOWN_STEP_S;
        break;
      case "expired":
        return { ok: false, reason: "expired" };
      case "declined":
        return { ok: false, reason: "declined" };
      default:
        return { ok: false, reason: "error", message: textOf(poll?.message) };
    }
  }
  return { ok: false, reason: "expired" };
}

/**
 * A fresh Microsoft access token from the stored refresh token, or null when not signed in. While
 * the player has turned the keyring's unlock prompt away it fails at once, as that prompt did.
 */
export async function acquireMicrosoftToken(): Promise<string | null> {
  if (!isDesktopShell()) return null;
  const token = await askingKeyring(() =>
    invoke<unknown>("auth_acquire_access_token", {
      clientId: microsoftClientId,
      scope: microsoftScope,
    }),
  );
  return nonEmptyText(token);
}

export interface IdentityOptions {
  /** The transport of the chain; the shell's fetch by default. */
  fetch?: FetchLike;
}

/**
 * The player's identity for the game, through the whole chain; null when not signed in. Fills
 * the profile store on success and empties it when no token is stored.
 */
export async function acquireMinecraftIdentity(options: IdentityOptions = {}): Promise<MinecraftIdentity | null> {
  if (!isDesktopShell()) return null;
  const microsoftToken = await acquireMicrosoftToken();
  if (microsoftToken === null) {
    setProfile(null);
    return null;
  }
  const { profile, accessToken } = await runIdentityChain(microsoftToken, options.fetch ?? shellFetch);
  setProfile({ uuid: profile.uuid, username: profile.name });
  return { uuid: profile.uuid, username: profile.name, accessToken };
}

/** True when a refresh token is stored. */
export async function hasStoredToken(): Promise<boolean> {
  if (!isDesktopShell()) return false;
  try {
    return (await invoke<unknown>("auth_has_token")) === true;
  } catch {
    return false;
  }
}

let restoring: Promise<void> | null = null;
keptForPageLife(() => {
  restoring = null;
});

/** Fills the profile store from the stored token when it is empty; never throws. One runs at a time. */
export function restoreSession(options: IdentityOptions = {}): Promise<void> {
  if (currentProfile() !== null || !isDesktopShell()) return Promise.resolve();
  if (restoring) return restoring;
  const restore = (async () => {
    try {
      await acquireMinecraftIdentity(options);
    } catch (error) {
      const step = error instanceof MinecraftAuthError ? error.code : "request failed";
      console.warn(`${LOG_PREFIX} session restore failed: ${step}`);
    } finally {
      restoring = null;
    }
  })();
  restoring = restore;
  return restore;
}

/** Forgets the player here and on the native side; never throws. */
export async function signOut(): Promise<void> {
  setProfile(null);
  if (!isDesktopShell()) return;
  try {
    await invoke("auth_sign_out");
  } catch {
    // Signed out on the page all the same; the next start asks the keyring again.
  }
}
