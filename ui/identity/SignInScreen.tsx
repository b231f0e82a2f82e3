// The sign-in screen: a device-code sign-in in the player's browser, then one run of the identity
// chain to make sure the account can play. Only the newest sign-in owns the screen: every answer
// of an older one (or of one the player left behind) is dropped by checking its signal first.

import { useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { FailureText } from "../kit/FailureText";
import { FlowLayout } from "../kit/FlowLayout";
import { focusOnMount } from "../kit/focusOnMount";
import { Icons } from "../kit/icons";
import { LogoMark } from "../kit/LogoMark";
import { isDesktopShell, openExternal } from "../shell/bridge";
import { failureWords } from "../shell/networkFailure";
import { noSooner } from "../shell/retryPace";
import { serviceUrl } from "../shell/serviceUrls";
import { isAccountError } from "./identityChain";
import { KEYRING_ASKING_HINT, KEYRING_ASKING_TEXT, useKeyringPrompt } from "./keyringPrompt";
import { MicrosoftLogo } from "./MicrosoftLogo";
import {
  acquireMinecraftIdentity,
  signInWithDeviceCode,
  signOut,
  type DeviceCodePrompt,
  type DeviceSignInResult,
} from "./signIn";

export type SignInPhase =
  | { kind: "idle" }
  | { kind: "starting" }
  | { kind: "awaiting"; prompt: DeviceCodePrompt }
  | { kind: "verifying" }
  | { kind: "error"; message: string };

/** The text shown for a sign-in that did not complete. */
export function signInFailureText(result: Exclude<DeviceSignInResult, { ok: true }>): string {
  if (result.reason === "expired") return "The sign-in request timed out. Please try again.";
  if (result.reason === "declined") return "Sign-in was cancelled in the browser.";
  return (result.reason === "error" && result.message) || "Sign-in failed. Please try again.";
}

const NO_IDENTITY_TEXT = "Sign-in didn't complete. Please try again.";
const ACCOUNT_CANNOT_PLAY_TEXT = "This account can't play Minecraft.";

export interface SignInScreenProps {
  /** Called once the player counts as signed in. */
  onSignIn: () => void;
}

export function SignInScreen({ onSignIn }: SignInScreenProps) {
  const [phase, setPhase] = useState<SignInPhase>({ kind: "idle" });
  const [copied, setCopied] = useState(false);
  const keyring = useKeyringPrompt();
  const current = useRef<AbortController | null>(null);
  const signedIn = useRef(onSignIn);
  useEffect(() => {
    signedIn.current = onSignIn;
  }, [onSignIn]);

  // Leaving the screen ends the sign-in: the wait between polls stops at once.
  useEffect(() => () => current.current?.abort(), []);

  const start = async (retrying: boolean) => {
    current.current?.abort();
    const controller = new AbortController();
    current.current = controller;
    const { signal } = controller;
    setCopied(false);
    setPhase({ kind: "starting" });

    const asked = signInWithDeviceCode((prompt) => {
      if (!signal.aborted) setPhase({ kind: "awaiting", prompt });
    }, signal);
    // However fast the same failure comes back, "Try again" shows that it asked again.
    const result = await (retrying ? noSooner(asked) : asked);
    if (signal.aborted) return;
    if (!result.ok) {
      setPhase(result.reason === "cancelled" ? { kind: "idle" } : { kind: "error", message: signInFailureText(result) });
      return;
    }

    setPhase({ kind: "verifying" });
    let identity: Awaited<ReturnType<typeof acquireMinecraftIdentity>>;
    try {
      identity = await acquireMinecraftIdentity();
    } catch (error) {
      if (signal.aborted) return;
      if (isAccountError(error)) {
        // The account itself cannot play: keeping its token would only fail again at every start.
        await signOut();
        if (signal.aborted) return;
        setPhase({ kind: "error", message: error.message || ACCOUNT_CANNOT_PLAY_TEXT });
        return;
      }
      // A passing failure (network, a refused service): the identity is fetched again when needed.
      signedIn.current();
      return;
    }
    if (signal.aborted) return;
    if (identity === null) {
      setPhase({ kind: "error", message: NO_IDENTITY_TEXT });
      return;
    }
    signedIn.current();
  };

  const cancel = () => {
    current.current?.abort();
    current.current = null;
    setPhase({ kind: "idle" });
  };

  const copy = async (code: string) => {
    try {
      await navigator.clipboard.writeText(code);
      setCopied(true);
    } catch {
      // Nothing to tell: the code stays on screen to be typed.
    }
  };

  return (
    <SignInCard>
      {phase.kind === "idle" || phase.kind === "error" ? (
        <Welcome
          error={phase.kind === "error" ? phase.message : null}
          onStart={() => void start(phase.kind === "error")}
        />
      ) : null}
      {phase.kind === "starting" ? <Working title="Connecting to Microsoft" onCancel={cancel} /> : null}
      {phase.kind === "verifying" ? <Working title="Signing you in" /> : null}
      {phase.kind === "awaiting" ? (
        <Awaiting
          prompt={phase.prompt}
          copied={copied}
          keyringAsking={keyring.asking}
          onCopy={() => void copy(phase.prompt.userCode)}
          onCancel={cancel}
        />
      ) : null}
    </SignInCard>
  );
}

/** The screen's frame: the flow backdrop and one card under the mark. The splash is this card alone. */
export function SignInCard({ children }: { children?: ReactNode }) {
  return (
    <FlowLayout>
      <div className="flow-center">
        <div className="signin-mark">
          <LogoMark size={40} />
        </div>
        {children}
      </div>
    </FlowLayout>
  );
}

function Welcome({ error, onStart }: { error: string | null; onStart: () => void }) {
  const words = error !== null ? failureWords(error) : null;
  return (
    <>
      <div className="fl-eyebrow">
        <i />
        First run
      </div>
      <h1 className="signin-title">Welcome to Vantor</h1>
      <p className="signin-sub">
        Your worlds, your mods, your loadouts. Synced and ready on any machine. Sign in with the Microsoft account that
        owns your Minecraft.
      </p>
      {words !== null ? (
        <div className="dc-error" role="alert">
          <Icons.info size={15} />{" "}
          <span>
            <FailureText lead={words.lead} detail={words.detail} />
          </span>
        </div>
      ) : null}
      <button type="button" className="ms-btn" onClick={onStart} ref={focusOnMount}>
        <MicrosoftLogo />
        {error !== null ? "Try again" : "Sign in with Microsoft"}
      </button>
      <p className="signin-foot">
        Vantor never sees your Microsoft password. By continuing you agree to the{" "}
        <ServicePageLink path="/terms">Terms</ServicePageLink> &amp;{" "}
        <ServicePageLink path="/privacy">Privacy Policy</ServicePageLink>.
      </p>
    </>
  );
}

/** How long a request may go unanswered before the card says that it is still trying. */
const STILL_TRYING_AFTER_MS = 5000;
const STILL_TRYING_TEXT = "Still trying to reach Microsoft…";

/** True once `delay` has passed since the component mounted. */
function useAfter(delay: number): boolean {
  const [passed, setPassed] = useState(false);
  useEffect(() => {
    const timer = window.setTimeout(() => setPassed(true), delay);
    return () => window.clearTimeout(timer);
  }, [delay]);
  return passed;
}

/**
 * While Microsoft has not answered yet the player may give up, as while awaiting the browser; a
 * wait of more than a few seconds says what it is waiting for.
 */
function Working({ title, onCancel }: { title: string; onCancel?: () => void }) {
  const slow = useAfter(STILL_TRYING_AFTER_MS);
  return (
    <>
      <h1 className="signin-title">{title}</h1>
      <StatusLine text="working…" />
      {slow ? <p className="signin-sub signin-still">{STILL_TRYING_TEXT}</p> : null}
      {onCancel ? <CancelButton onCancel={onCancel} /> : null}
    </>
  );
}

function CancelButton({ onCancel }: { onCancel: () => void }) {
  return (
    <button type="button" className="btn dc-cancel" onClick={onCancel}>
      Cancel
    </button>
  );
}

function Awaiting({
  prompt,
  copied,
  keyringAsking,
  onCopy,
  onCancel,
}: {
  prompt: DeviceCodePrompt;
  copied: boolean;
  /** The browser part is done: the account waits on the keyring's unlock prompt to be saved. */
  keyringAsking: boolean;
  onCopy: () => void;
  onCancel: () => void;
}) {
  return (
    <>
      <h1 className="signin-title">Sign in with Microsoft</h1>
      <p className="signin-sub">Open the page below and enter this code to finish signing in.</p>
      <div className="dc-code">
        <code aria-label="Sign-in code">{prompt.userCode}</code>
        <button type="button" className="btn sm" onClick={onCopy}>
          {copied ? (
            <>
              <Icons.check size={15} />
              Copied
            </>
          ) : (
            "Copy"
          )}
        </button>
      </div>
      <div className="dc-actions">
        <button
          type="button"
          className="btn btn-primary lg"
          onClick={() => void openExternal(prompt.verificationUri)}
          ref={focusOnMount}
        >
          Open the sign-in page
        </button>
        <span className="dc-url">{prompt.verificationUri}</span>
      </div>
      {keyringAsking ? (
        <>
          <StatusLine text={KEYRING_ASKING_TEXT} />
          <p className="signin-sub signin-still">{KEYRING_ASKING_HINT}</p>
        </>
      ) : (
        <StatusLine text="Waiting for you to finish in the browser…" />
      )}
      <CancelButton onCancel={onCancel} />
    </>
  );
}

function StatusLine({ text }: { text: string }) {
  return (
    <div className="launch-status" role="status">
      <Icons.spinner size={12} className="spin" />
      <span>{text}</span>
    </div>
  );
}

/** A page of the maker's site: inside the shell it opens in the player's browser, never in the window. */
function ServicePageLink({ path, children }: { path: string; children: ReactNode }) {
  const href = serviceUrl(path);
  const onClick = (event: MouseEvent<HTMLAnchorElement>) => {
    if (!isDesktopShell()) return;
    event.preventDefault();
    void openExternal(href);
  };
  return (
    <a href={href} target="_blank" rel="noopener noreferrer" onClick={onClick}>
      {children}
    </a>
  );
}
