// @vitest-environment jsdom
// The sign-in card over the real sign-in service, when the keyring's unlock prompt is turned away:
// the card says so, nothing is signed in, and "Try again" runs a fresh sign-in that can finish.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { loadInShell } from "../shell/testing/loadInShell";
import type { Handler, RecordingShell } from "../shell/testing/recordingShell";
import { SignInScreen } from "./SignInScreen";
import { KEYRING_STAYED_LOCKED_TEXT } from "./signIn";

let shell: RecordingShell;

/** Poll answers in order; the last repeats. A text rejects the poll with it. */
function answers(...each: unknown[]): Handler {
  let index = 0;
  return () => {
    const answer = each[Math.min(index, each.length - 1)];
    index += 1;
    if (typeof answer === "string") throw answer;
    return answer;
  };
}

const deviceCode = (userCode: string) => ({
  userCode,
  verificationUri: "https://www.microsoft.com/link",
  expiresIn: 900,
  interval: 1,
  message: null,
});

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  shell.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

it.each([
  "keychain unavailable: the keyring's unlock prompt was dismissed",
  "keychain unavailable: the keyring's unlock prompt was not answered",
])("a keyring left locked (%s) shows why on the card, and Try again signs in afresh", async (refusal) => {
  shell = loadInShell({
    auth_device_start: answers(deviceCode("FIRST-CODE"), deviceCode("NEXT-CODE")),
    auth_device_poll: answers(refusal, { status: "complete" }),
    // The chain cannot run here; a passing failure of it still counts as signed in.
    auth_acquire_access_token: answers("refresh token: offline"),
  });
  const onSignIn = vi.fn();
  render(<SignInScreen onSignIn={onSignIn} />);

  fireEvent.click(screen.getByRole("button", { name: "Sign in with Microsoft" }));
  await advance(0);
  expect(screen.getByLabelText("Sign-in code").textContent).toBe("FIRST-CODE");
  await advance(1_000);

  expect(screen.getByRole("alert").textContent?.trim()).toBe(KEYRING_STAYED_LOCKED_TEXT);
  expect(onSignIn).not.toHaveBeenCalled();
  expect(shell.commands().filter((c) => c === "auth_device_poll")).toHaveLength(1);
  expect(shell.commands()).not.toContain("auth_acquire_access_token");

  fireEvent.click(screen.getByRole("button", { name: "Try again" }));
  await advance(0);
  expect(screen.getByLabelText("Sign-in code").textContent).toBe("NEXT-CODE");
  await advance(1_000);
  await advance(0);
  expect(onSignIn).toHaveBeenCalledTimes(1);
  expect(shell.commands().filter((c) => c === "auth_device_start")).toHaveLength(2);
});
