import * as profiles from "../shell/profileStore";
import { fakeFetch, json } from "../shell/testing/fakeFetch";
import { loadInBrowser, loadInShell } from "../shell/testing/loadInShell";
import type { Handler, RecordingShell } from "../shell/testing/recordingShell";
import * as identity from "./index";
import { PROFILE, identityChainRoutes } from "./testing/identityChainRoutes";

let shell: RecordingShell | undefined;

const CLIENT_ID = "7a89b2c3-f436-4196-98c9-6195503fd529";

/** A new page life inside a shell answering these commands, or in a plain browser without. */
function load(handlers?: Record<string, Handler>) {
  if (handlers) shell = loadInShell(handlers);
  else {
    loadInBrowser();
    shell = undefined;
  }
}

afterEach(() => {
  shell?.uninstall();
  shell = undefined;
  vi.useRealTimers();
});

function deviceStart(overrides: Record<string, unknown> = {}): Handler {
  return () => ({
    userCode: "ABCD-EFGH",
    verificationUri: "https://microsoft.com/link",
    expiresIn: 900,
    interval: 5,
    message: "Go there",
    ...overrides,
  });
}

/** Poll answers in order; the last repeats. A text rejects the poll with it. */
function polls(...answers: (Record<string, unknown> | string)[]): Handler {
  let index = 0;
  return () => {
    const answer = answers[Math.min(index, answers.length - 1)];
    index += 1;
    if (typeof answer === "string") throw answer;
    return answer;
  };
}

function pollTimes(startedAt: number): number[] {
  return (shell?.calls ?? []).filter((c) => c.cmd === "auth_device_poll").map((c) => (c.args.at as number) - startedAt);
}

/** Stamps each poll with the fake clock, so tests can read when polls happened. */
function stamped(handler: Handler): Handler {
  return (args) => {
    args.at = Date.now();
    return handler(args);
  };
}

describe("signInWithDeviceCode", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it("passes the client id and scope, hands over the prompt and polls one interval later", async () => {
    await load({ auth_device_start: deviceStart(), auth_device_poll: stamped(polls({ status: "pending" }, { status: "complete" })) });
    const prompts: unknown[] = [];
    const t0 = Date.now();
    const result = identity.signInWithDeviceCode((p) => prompts.push(p), new AbortController().signal);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await result).toEqual({ ok: true });
    expect(prompts).toEqual([{ userCode: "ABCD-EFGH", verificationUri: "https://microsoft.com/link", message: "Go there", expiresIn: 900 }]);
    expect(shell?.calls[0]).toEqual({ cmd: "auth_device_start", args: { clientId: CLIENT_ID, scope: "XboxLive.signin offline_access" } });
    expect(shell?.calls[1]?.args.clientId).toBe(CLIENT_ID);
    expect(pollTimes(t0)).toEqual([5_000, 10_000]);
  });

  it("polls every second when the interval is 0", async () => {
    await load({ auth_device_start: deviceStart({ interval: 0 }), auth_device_poll: stamped(polls({ status: "pending" }, { status: "pending" }, { status: "complete" })) });
    const t0 = Date.now();
    const result = identity.signInWithDeviceCode(() => {});
    await vi.advanceTimersByTimeAsync(3_000);
    expect(await result).toEqual({ ok: true });
    expect(pollTimes(t0)).toEqual([1_000, 2_000, 3_000]);
  });

  it("adds 5 seconds for each slow_down, for every later wait", async () => {
    await load({
      auth_device_start: deviceStart(),
      auth_device_poll: stamped(polls({ status: "slow_down" }, { status: "slow_down" }, { status: "pending" }, { status: "complete" })),
    });
    const t0 = Date.now();
    const result = identity.signInWithDeviceCode(() => {});
    await vi.advanceTimersByTimeAsync(60_000);
    expect(await result).toEqual({ ok: true });
    expect(pollTimes(t0)).toEqual([5_000, 15_000, 30_000, 45_000]);
  });

  it("goes on polling after a rejected poll", async () => {
    await load({ auth_device_start: deviceStart({ interval: 2 }), auth_device_poll: stamped(polls("poll token: timed out", { status: "complete" })) });
    const t0 = Date.now();
    const result = identity.signInWithDeviceCode(() => {});
    await vi.advanceTimersByTimeAsync(4_000);
    expect(await result).toEqual({ ok: true });
    expect(pollTimes(t0)).toEqual([2_000, 4_000]);
  });

  it.each([
    ["keychain unavailable: the default keyring is locked", /account couldn't be saved/],
    ["keychain unavailable: there is no default keyring", /account couldn't be saved/],
    ["store refresh token: permission denied", /account couldn't be saved/],
    ["keychain unavailable: the keyring's unlock prompt was dismissed", /keyring stayed locked.*unlock the keyring when it asks/],
    ["keychain unavailable: the keyring's unlock prompt was not answered", /keyring stayed locked/],
  ])(
    "ends at once when the keyring refuses the refresh token (%s)",
    async (refusal, shown) => {
      vi.spyOn(console, "warn").mockImplementation(() => {});
      await load({ auth_device_start: deviceStart({ interval: 1 }), auth_device_poll: polls(refusal, { status: "complete" }) });
      const result = identity.signInWithDeviceCode(() => {});
      await vi.advanceTimersByTimeAsync(5_000);
      expect(await result).toEqual({ ok: false, reason: "error", message: expect.stringMatching(shown) });
      expect(shell?.commands().filter((c) => c === "auth_device_poll")).toHaveLength(1);
    },
  );

  it("answers cancelled at once when aborted during a wait, without another poll", async () => {
    await load({ auth_device_start: deviceStart(), auth_device_poll: polls({ status: "pending" }) });
    const controller = new AbortController();
    const result = identity.signInWithDeviceCode(() => {}, controller.signal);
    await vi.advanceTimersByTimeAsync(7_000);
    controller.abort();
    await vi.advanceTimersByTimeAsync(0);
    expect(await result).toEqual({ ok: false, reason: "cancelled" });
    expect(shell?.commands().filter((c) => c === "auth_device_poll")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(shell?.commands().filter((c) => c === "auth_device_poll")).toHaveLength(1);
  });

  it("expires at the deadline, and at once with expiresIn 0", async () => {
    await load({ auth_device_start: deviceStart({ expiresIn: 12, interval: 5 }), auth_device_poll: polls({ status: "pending" }) });
    const result = identity.signInWithDeviceCode(() => {});
    await vi.advanceTimersByTimeAsync(20_000);
    expect(await result).toEqual({ ok: false, reason: "expired" });
    // Waits start at 0, 5 and 10 s (all before the 12 s deadline); no wait starts after it.
    expect(shell?.commands().filter((c) => c === "auth_device_poll")).toHaveLength(3);

    await load({ auth_device_start: deviceStart({ expiresIn: 0 }), auth_device_poll: polls({ status: "complete" }) });
    expect(await identity.signInWithDeviceCode(() => {})).toEqual({ ok: false, reason: "expired" });
    expect(shell?.commands()).toEqual(["auth_device_start"]);
  });

  it.each<[Record<string, unknown>, unknown]>([
    [{ status: "expired" }, { ok: false, reason: "expired" }],
    [{ status: "declined" }, { ok: false, reason: "declined" }],
    [{ status: "error", message: "no sign-in in progress" }, { ok: false, reason: "error", message: "no sign-in in progress" }],
    [{ status: "weird" }, { ok: false, reason: "error", message: "" }],
  ])("ends on the poll status %o", async (answer, expected) => {
    await load({ auth_device_start: deviceStart({ interval: 1 }), auth_device_poll: polls(answer) });
    const result = identity.signInWithDeviceCode(() => {});
    await vi.advanceTimersByTimeAsync(1_000);
    expect(await result).toEqual(expected);
  });

  it("answers the native text when the start is refused", async () => {
    await load({
      auth_device_start: () => {
        throw "Microsoft device-code request failed (400 Bad Request) — invalid_client";
      },
    });
    const onPrompt = vi.fn();
    expect(await identity.signInWithDeviceCode(onPrompt)).toEqual({
      ok: false,
      reason: "error",
      message: "Microsoft device-code request failed (400 Bad Request) — invalid_client",
    });
    expect(onPrompt).not.toHaveBeenCalled();
  });

  it("is only available in the desktop app", async () => {
    await load();
    expect(await identity.signInWithDeviceCode(() => {})).toEqual({
      ok: false,
      reason: "error",
      message: "Sign-in is only available in the desktop app.",
    });
  });
});

describe("identity and session", () => {
  const chainRoutes = identityChainRoutes({
    login: () => json({ access_token: "mc" }),
    profile: () => json({ id: "0".repeat(31) + "A", name: "Steve" }),
  });

  it("acquires the identity through the chain and fills the profile store", async () => {
    await load({ auth_acquire_access_token: () => "ms" });
    const identityResult = await identity.acquireMinecraftIdentity({ fetch: fakeFetch(chainRoutes) });
    expect(identityResult).toEqual({ uuid: "00000000-0000-0000-0000-00000000000a", username: "Steve", accessToken: "mc" });
    expect(profiles.currentProfile()).toEqual({ uuid: "00000000-0000-0000-0000-00000000000a", username: "Steve" });
    expect(shell?.calls[0]).toEqual({ cmd: "auth_acquire_access_token", args: { clientId: CLIENT_ID, scope: "XboxLive.signin offline_access" } });
  });

  it("empties the profile store when no token is stored", async () => {
    await load({ auth_acquire_access_token: () => null });
    profiles.setProfile({ uuid: "u", username: "old" });
    const fetch = fakeFetch(chainRoutes);
    expect(await identity.acquireMinecraftIdentity({ fetch })).toBeNull();
    expect(profiles.currentProfile()).toBeNull();
    expect(fetch.requests).toHaveLength(0);
  });

  it("leaves the profile store as it was when the chain fails", async () => {
    await load({ auth_acquire_access_token: () => "ms" });
    profiles.setProfile({ uuid: "u", username: "old" });
    const fetch = fakeFetch({ ...chainRoutes, [`GET ${PROFILE}`]: () => json({}, 404) });
    await expect(identity.acquireMinecraftIdentity({ fetch })).rejects.toMatchObject({ code: "minecraft-profile-missing" });
    expect(profiles.currentProfile()).toEqual({ uuid: "u", username: "old" });
  });

  it("passes a rejection of the token command on", async () => {
    await load({
      auth_acquire_access_token: () => {
        throw "token refresh failed (500 Internal Server Error)";
      },
    });
    await expect(identity.acquireMinecraftIdentity()).rejects.toBe("token refresh failed (500 Internal Server Error)");
    await expect(identity.acquireMicrosoftToken()).rejects.toBe("token refresh failed (500 Internal Server Error)");
  });

  it("restores nothing while a profile is held, and never throws", async () => {
    await load({ auth_acquire_access_token: () => "ms" });
    profiles.setProfile({ uuid: "u", username: "held" });
    await identity.restoreSession();
    expect(shell?.calls).toHaveLength(0);

    profiles.setProfile(null);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(identity.restoreSession({ fetch: fakeFetch() })).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(String(warn.mock.calls[0]?.[0])).not.toContain("ms");
  });

  it("signs out on the page first and ignores a refused native sign-out", async () => {
    await load({
      auth_sign_out: () => {
        throw "keychain unavailable";
      },
    });
    profiles.setProfile({ uuid: "u", username: "me" });
    await expect(identity.signOut()).resolves.toBeUndefined();
    expect(profiles.currentProfile()).toBeNull();
    expect(shell?.commands()).toEqual(["auth_sign_out"]);
  });

  it.each<[string, Handler, boolean]>([
    ["true", () => true, true],
    ["false", () => false, false],
    [
      "a rejection",
      () => {
        throw "no bus";
      },
      false,
    ],
  ])("hasStoredToken answers %s as %s", async (_name, handler, expected) => {
    await load({ auth_has_token: handler });
    expect(await identity.hasStoredToken()).toBe(expected);
  });

  it("does nothing outside the shell", async () => {
    await load();
    expect(await identity.hasStoredToken()).toBe(false);
    expect(await identity.acquireMicrosoftToken()).toBeNull();
    expect(await identity.acquireMinecraftIdentity()).toBeNull();
    await identity.restoreSession();
    await identity.signOut();
  });
});

describe("signInErrorText", () => {
  it.each<[unknown, string]>([
    [new Error("boom"), "boom"],
    ["native text", "native text"],
    [42, "Sign-in failed."],
    [null, "Sign-in failed."],
  ])("%o → %s", (value, expected) => {
    expect(identity.signInErrorText(value)).toBe(expected);
  });
});
