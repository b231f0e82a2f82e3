// @vitest-environment jsdom
// The keyring's unlock prompt as the page follows it: a prompt the player turned away is not
// brought up again until the player acts, and the account row says what its missing name waits on.
import { act, cleanup, render } from "@testing-library/react";
import { loadInShell } from "../shell/testing/loadInShell";
import type { RecordingShell } from "../shell/testing/recordingShell";
import { AccountRow, KEYRING_LOCKED_ACCOUNT } from "./AccountRow";
import { KEYRING_ASKING_TEXT, KEYRING_DISMISSED, letKeyringAsk, watchKeyringPrompt } from "./keyringPrompt";
import { acquireMicrosoftToken, signInWithDeviceCode } from "./signIn";

let shell: RecordingShell;
const asked = () => shell.commands().filter((cmd) => cmd === "auth_acquire_access_token").length;

/** The native side: each refresh asks the keyring, whose prompt the player answers `answer`. */
function keyringThatAnswers(...answers: ("dismissed" | "not answered" | "unlocked")[]) {
  let index = 0;
  shell = loadInShell({
    auth_acquire_access_token: () => {
      const answer = answers[Math.min(index++, answers.length - 1)];
      if (answer === "unlocked") return "ms-access";
      throw `keychain unavailable: the keyring's unlock prompt was ${answer}`;
    },
    auth_device_start: () => null,
  });
}

afterEach(() => {
  cleanup();
  shell.uninstall();
});

describe("a prompt the player turned away", () => {
  it.each<[string, () => Promise<unknown>]>([
    ["Try again", async () => letKeyringAsk()],
    ["signing in", () => signInWithDeviceCode(() => {})],
  ])("fails every later call at once, asking nothing, until the player acts: %s", async (_name, act) => {
    keyringThatAnswers("not answered", "unlocked");
    await expect(acquireMicrosoftToken()).rejects.toBe("keychain unavailable: the keyring's unlock prompt was not answered");
    for (let i = 0; i < 3; i++) await expect(acquireMicrosoftToken()).rejects.toBe(KEYRING_DISMISSED);
    expect(asked()).toBe(1);

    await act();
    await expect(acquireMicrosoftToken()).resolves.toBe("ms-access");
    expect(asked()).toBe(2);
  });

  it("any other failure leaves the next call free to ask", async () => {
    shell = loadInShell({
      auth_acquire_access_token: () => {
        throw "keychain unavailable: the default keyring is locked";
      },
    });
    await expect(acquireMicrosoftToken()).rejects.toBe("keychain unavailable: the default keyring is locked");
    await expect(acquireMicrosoftToken()).rejects.toBe("keychain unavailable: the default keyring is locked");
    expect(asked()).toBe(2);
  });
});

describe("the account row without a name", () => {
  const kind = () => document.querySelector(".acct small")?.textContent;

  it("says while the keyring asks, and that it stayed locked once turned away, until a Try again", async () => {
    keyringThatAnswers("dismissed");
    const stop = watchKeyringPrompt();
    await act(async () => {});
    render(<AccountRow />);
    expect(kind()).toBe("Microsoft account");

    await act(async () => shell.emit("keyring:unlock-prompt", { shown: true }));
    expect(kind()).toBe(KEYRING_ASKING_TEXT);
    await act(async () => {
      shell.emit("keyring:unlock-prompt", { shown: false });
      await acquireMicrosoftToken().catch(() => {});
    });
    expect(kind()).toBe(KEYRING_LOCKED_ACCOUNT);
    expect(document.querySelector(".acct b")?.textContent).toBe("Signed in");

    await act(async () => letKeyringAsk());
    expect(kind()).toBe("Microsoft account");
    stop();
  });
});
