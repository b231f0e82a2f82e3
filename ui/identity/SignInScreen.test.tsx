// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { RETRY_SHOWN_MS } from "../shell/retryPace";
import { deferred } from "../shell/testing/recordingShell";
import { MinecraftAuthError } from "./identityChain";
import type { DeviceCodePrompt, DeviceSignInResult, MinecraftIdentity } from "./signIn";

// The identity module as the screen sees it, scripted per test.
const identity = vi.hoisted(() => ({
  signIn: vi.fn<(onPrompt: (prompt: DeviceCodePrompt) => void, signal?: AbortSignal) => Promise<DeviceSignInResult>>(),
  acquire: vi.fn<() => Promise<MinecraftIdentity | null>>(),
  signOut: vi.fn<() => Promise<void>>(),
  openExternal: vi.fn<(url: string) => Promise<void>>(),
}));
vi.mock("./signIn", () => ({
  signInWithDeviceCode: identity.signIn,
  acquireMinecraftIdentity: identity.acquire,
  signOut: identity.signOut,
}));
vi.mock("../shell/bridge", async (original) => ({
  ...(await original<typeof import("../shell/bridge")>()),
  isDesktopShell: () => true,
  openExternal: identity.openExternal,
}));

const { SignInScreen, signInFailureText } = await import("./SignInScreen");

const PROMPT: DeviceCodePrompt = {
  userCode: "ABCD-EFGH",
  verificationUri: "https://www.microsoft.com/link",
  message: "To sign in, open the page and enter the code.",
  expiresIn: 900,
};
const PLAYER: MinecraftIdentity = { uuid: "069a79f4-44e9-4726-a5be-fca90e38aaf5", username: "Tester", accessToken: "mc" };

/** One scripted sign-in: the test hands over the prompt and the result when it likes. */
function scriptSignIn() {
  const result = deferred<DeviceSignInResult>();
  const run = { signal: null as AbortSignal | null, prompt: (_: DeviceCodePrompt) => {}, finish: result.resolve };
  identity.signIn.mockImplementationOnce((onPrompt, signal) => {
    run.signal = signal ?? null;
    run.prompt = onPrompt;
    return result.promise;
  });
  return run;
}

function show() {
  const onSignIn = vi.fn();
  const view = render(<SignInScreen onSignIn={onSignIn} />);
  return { ...view, onSignIn };
}

const title = () => document.querySelector(".signin-title")?.textContent;
const errorText = () => document.querySelector(".dc-error")?.textContent?.trim() ?? null;

async function flush() {
  await act(async () => {});
}

beforeEach(() => {
  identity.signOut.mockResolvedValue(undefined);
  identity.openExternal.mockResolvedValue(undefined);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("signInFailureText", () => {
  it.each<[Exclude<DeviceSignInResult, { ok: true }>, string]>([
    [{ ok: false, reason: "expired" }, "The sign-in request timed out. Please try again."],
    [{ ok: false, reason: "declined" }, "Sign-in was cancelled in the browser."],
    [{ ok: false, reason: "error", message: "no sign-in in progress" }, "no sign-in in progress"],
    [{ ok: false, reason: "error", message: "" }, "Sign-in failed. Please try again."],
  ])("%o", (result, text) => {
    expect(signInFailureText(result)).toBe(text);
  });
});

describe("SignInScreen", () => {
  it("walks idle, starting, awaiting and verifying to onSignIn", async () => {
    const run = scriptSignIn();
    const chain = deferred<MinecraftIdentity | null>();
    identity.acquire.mockReturnValueOnce(chain.promise);
    const { onSignIn } = show();
    expect(title()).toBe("Welcome to Vantor");
    expect(document.querySelector(".fl-eyebrow")?.textContent).toBe("First run");
    expect(errorText()).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Sign in with Microsoft" }));
    expect(title()).toBe("Connecting to Microsoft");
    expect(screen.getByRole("status").textContent).toBe("working…");

    act(() => run.prompt(PROMPT));
    expect(title()).toBe("Sign in with Microsoft");
    expect(document.querySelector(".dc-code code")?.textContent).toBe("ABCD-EFGH");
    expect(document.querySelector(".dc-url")?.textContent).toBe(PROMPT.verificationUri);
    expect(screen.getByRole("status").textContent).toBe("Waiting for you to finish in the browser…");
    // The page is opened only by the player's press, with the prompt's address.
    expect(identity.openExternal).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Open the sign-in page" }));
    expect(identity.openExternal).toHaveBeenCalledWith(PROMPT.verificationUri);

    run.finish({ ok: true });
    await flush();
    expect(title()).toBe("Signing you in");
    expect(onSignIn).not.toHaveBeenCalled();
    chain.resolve(PLAYER);
    await flush();
    expect(onSignIn).toHaveBeenCalledTimes(1);
  });

  it.each<[string, DeviceSignInResult, () => Promise<MinecraftIdentity | null>, string | null]>([
    ["declined", { ok: false, reason: "declined" }, async () => PLAYER, "Sign-in was cancelled in the browser."],
    ["expired", { ok: false, reason: "expired" }, async () => PLAYER, "The sign-in request timed out. Please try again."],
    ["refused start", { ok: false, reason: "error", message: "Microsoft device-code request failed (400)" }, async () => PLAYER, "Microsoft device-code request failed (400)"],
    ["desktop only", { ok: false, reason: "error", message: "Sign-in is only available in the desktop app." }, async () => PLAYER, "Sign-in is only available in the desktop app."],
    ["no identity after all", { ok: true }, async () => null, "Sign-in didn't complete. Please try again."],
    [
      "account error",
      { ok: true },
      async () => {
        throw new MinecraftAuthError("minecraft-profile-missing", "This Microsoft account has no Minecraft Java profile");
      },
      "This Microsoft account has no Minecraft Java profile",
    ],
    [
      "account error without a message",
      { ok: true },
      async () => {
        throw new MinecraftAuthError("xsts-child-account", "");
      },
      "This account can't play Minecraft.",
    ],
    [
      "passing chain failure",
      { ok: true },
      async () => {
        throw new TypeError("Failed to fetch");
      },
      null,
    ],
  ])("%s", async (_name, result, chain, shown) => {
    identity.signIn.mockResolvedValueOnce(result);
    identity.acquire.mockImplementationOnce(chain);
    const { onSignIn } = show();
    fireEvent.click(screen.getByRole("button", { name: "Sign in with Microsoft" }));
    await flush();
    expect(errorText()).toBe(shown);
    if (shown === null) {
      expect(onSignIn).toHaveBeenCalledTimes(1);
    } else {
      expect(onSignIn).not.toHaveBeenCalled();
      expect(title()).toBe("Welcome to Vantor");
      expect(screen.getByRole("button", { name: "Try again" })).toBeTruthy();
    }
  });

  it("signs out again before it shows an account error", async () => {
    const signedOut = deferred<void>();
    identity.signOut.mockReturnValueOnce(signedOut.promise);
    identity.signIn.mockResolvedValueOnce({ ok: true });
    identity.acquire.mockRejectedValueOnce(new MinecraftAuthError("xsts-no-xbox-account", "This Microsoft account has no Xbox profile."));
    show();
    fireEvent.click(screen.getByRole("button", { name: "Sign in with Microsoft" }));
    await flush();
    expect(identity.signOut).toHaveBeenCalledTimes(1);
    expect(title()).toBe("Signing you in");
    signedOut.resolve();
    await flush();
    expect(errorText()).toBe("This Microsoft account has no Xbox profile.");
  });

  it("Cancel returns to idle without an error; a late answer changes nothing; the next start is fresh", async () => {
    const first = scriptSignIn();
    const { onSignIn } = show();
    fireEvent.click(screen.getByRole("button", { name: "Sign in with Microsoft" }));
    act(() => first.prompt(PROMPT));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(first.signal?.aborted).toBe(true);
    expect(title()).toBe("Welcome to Vantor");
    expect(errorText()).toBeNull();

    // The old sign-in's prompt and result arrive after the cancel.
    act(() => first.prompt({ ...PROMPT, userCode: "LATE-CODE" }));
    first.finish({ ok: true });
    await flush();
    expect(title()).toBe("Welcome to Vantor");
    expect(identity.acquire).not.toHaveBeenCalled();

    const second = scriptSignIn();
    fireEvent.click(screen.getByRole("button", { name: "Sign in with Microsoft" }));
    act(() => second.prompt({ ...PROMPT, userCode: "NEW-CODE" }));
    expect(second.signal?.aborted).toBe(false);
    expect(document.querySelector(".dc-code code")?.textContent).toBe("NEW-CODE");
    expect(onSignIn).not.toHaveBeenCalled();
  });

  it("Cancel while connecting gives up the request at once; its late answer changes nothing", async () => {
    const run = scriptSignIn();
    show();
    fireEvent.click(screen.getByRole("button", { name: "Sign in with Microsoft" }));
    expect(title()).toBe("Connecting to Microsoft");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(run.signal?.aborted).toBe(true);
    expect(title()).toBe("Welcome to Vantor");
    expect(errorText()).toBeNull();
    run.finish({ ok: false, reason: "error", message: "request device code: timed out" });
    await flush();
    expect(errorText()).toBeNull();
  });

  it("Try again shows that it asked again, however fast the same failure returns, and says what could not be reached", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "Date"] });
    const offline =
      "request device code: error sending request for url (https://login.microsoftonline.com/consumers/oauth2/v2.0/devicecode): " +
      "Could not resolve host: login.microsoftonline.com";
    identity.signIn.mockResolvedValue({ ok: false, reason: "error", message: offline });
    show();
    fireEvent.click(screen.getByRole("button", { name: "Sign in with Microsoft" }));
    await flush();
    // What to do first, in the box's main type; the raw text under it, smaller and selectable.
    expect(document.querySelector(".dc-error .failure-lead")?.textContent).toBe(
      "Vantor couldn't reach login.microsoftonline.com. Check your internet connection and try again.",
    );
    expect(document.querySelector(".dc-error .failure-detail")?.textContent).toBe(offline);
    expect(document.activeElement?.textContent).toBe("Try again");

    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await flush();
    expect(title()).toBe("Connecting to Microsoft");
    await act(() => vi.advanceTimersByTimeAsync(RETRY_SHOWN_MS));
    expect(title()).toBe("Welcome to Vantor");
    expect(errorText()).toContain(offline);
    expect(identity.signIn).toHaveBeenCalledTimes(2);
    identity.signIn.mockReset();
  });

  it("a wait of more than a few seconds says it is still trying to reach Microsoft, in each working phase", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "Date"] });
    const run = scriptSignIn();
    identity.acquire.mockReturnValueOnce(new Promise(() => {}));
    show();
    const still = () => document.querySelector(".signin-still")?.textContent ?? null;
    fireEvent.click(screen.getByRole("button", { name: "Sign in with Microsoft" }));
    expect(title()).toBe("Connecting to Microsoft");
    await act(() => vi.advanceTimersByTimeAsync(4000));
    expect(still()).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(still()).toBe("Still trying to reach Microsoft…");

    // The verifying phase counts its own wait from its start.
    act(() => run.prompt(PROMPT));
    run.finish({ ok: true });
    await flush();
    expect(title()).toBe("Signing you in");
    expect(still()).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(still()).toBe("Still trying to reach Microsoft…");
    vi.useRealTimers();
  });

  it("each phase's main action has the keyboard focus", () => {
    const run = scriptSignIn();
    show();
    expect(document.activeElement?.textContent).toBe("Sign in with Microsoft");
    fireEvent.click(screen.getByRole("button", { name: "Sign in with Microsoft" }));
    act(() => run.prompt(PROMPT));
    expect(document.activeElement?.textContent).toBe("Open the sign-in page");
  });

  it.each(["awaiting", "verifying"])("leaving the screen while %s aborts it and drops the late answers", async (phase) => {
    const run = scriptSignIn();
    const chain = deferred<MinecraftIdentity | null>();
    identity.acquire.mockReturnValueOnce(chain.promise);
    const { onSignIn, unmount } = show();
    fireEvent.click(screen.getByRole("button", { name: "Sign in with Microsoft" }));
    act(() => run.prompt(PROMPT));
    if (phase === "verifying") {
      run.finish({ ok: true });
      await flush();
      expect(title()).toBe("Signing you in");
    }
    unmount();
    expect(run.signal?.aborted).toBe(true);
    run.finish({ ok: true });
    chain.resolve(PLAYER);
    await flush();
    expect(identity.acquire).toHaveBeenCalledTimes(phase === "verifying" ? 1 : 0);
    expect(onSignIn).not.toHaveBeenCalled();
  });

  it.each([
    ["a clipboard that takes the code", true, "Copied"],
    ["a clipboard that refuses", false, "Copy"],
  ])("Copy with %s", async (_name, works, label) => {
    const writeText = vi.fn(() => (works ? Promise.resolve() : Promise.reject(new DOMException("denied", "NotAllowedError"))));
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const run = scriptSignIn();
    show();
    fireEvent.click(screen.getByRole("button", { name: "Sign in with Microsoft" }));
    act(() => run.prompt(PROMPT));
    fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    await flush();
    expect(writeText).toHaveBeenCalledWith("ABCD-EFGH");
    const button = document.querySelector(".dc-code button")!;
    expect(button.textContent).toBe(label);
    expect(button.querySelector("svg") !== null).toBe(works);
    expect(errorText()).toBeNull();

    if (works) {
      // It stays until a new sign-in starts.
      await act(() => new Promise((done) => setTimeout(done, 50)));
      expect(button.textContent).toBe("Copied");
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      const next = scriptSignIn();
      fireEvent.click(screen.getByRole("button", { name: "Sign in with Microsoft" }));
      act(() => next.prompt(PROMPT));
      expect(document.querySelector(".dc-code button")?.textContent).toBe("Copy");
    }
  });

  it("the footer links open the maker's pages through openExternal inside the shell", () => {
    show();
    const links = [...document.querySelectorAll<HTMLAnchorElement>(".signin-foot a")];
    expect(links.map((link) => [link.textContent, new URL(link.href).pathname, link.target, link.rel])).toEqual([
      ["Terms", "/terms", "_blank", "noopener noreferrer"],
      ["Privacy Policy", "/privacy", "_blank", "noopener noreferrer"],
    ]);
    expect(document.querySelector(".signin-foot")?.textContent).toBe(
      "Vantor never sees your Microsoft password. By continuing you agree to the Terms & Privacy Policy.",
    );
    for (const link of links) {
      const followed = fireEvent.click(link);
      expect(followed).toBe(false);
      expect(identity.openExternal).toHaveBeenLastCalledWith(link.href);
    }
  });
});
