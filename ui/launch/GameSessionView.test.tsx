// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { deferred } from "../shell/testing/recordingShell";
import type { GameHandle, LaunchLogPayload } from "./gameLauncher";
import { GameSessionView, type GameSessionPorts } from "./GameSessionView";
import { fakeFrames } from "./testing/fakeFrames";

const numbered = (from: number, count: number) => Array.from({ length: count }, (_, i) => `line ${from + i}`);

function scriptedGame(id = 4) {
  const exit = deferred<number>();
  const kills: number[] = [];
  const handle: GameHandle = {
    id,
    pid: 900,
    wait: () => exit.promise,
    kill: async () => {
      kills.push(id);
    },
  };
  return { handle, exit, kills };
}

/** Session ports whose tail, events, clipboard and frames the test drives; frames are the page's own (a faked requestAnimationFrame). */
function scriptedSession(tail: () => Promise<unknown> = async () => []) {
  const frames = fakeFrames();
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.clock.request(() => callback(0)));
  vi.stubGlobal("cancelAnimationFrame", (handle: number) => frames.clock.cancel(handle));
  const order: string[] = [];
  const handlers = new Set<(payload: LaunchLogPayload) => void>();
  const copied: string[] = [];
  let clipboard: (text: string) => Promise<void> = async (text) => {
    copied.push(text);
  };
  const ports: GameSessionPorts = {
    readTail: (id) => {
      order.push(`tail ${id}`);
      return tail();
    },
    followLog: (handler) => {
      order.push("follow");
      handlers.add(handler);
      return () => {
        order.push("unfollow");
        handlers.delete(handler);
      };
    },
    copyText: (text) => {
      // The clipboard is asked at once; what it receives may come later.
      order.push("copy");
      return text.then((value) => clipboard(value));
    },
    frames: { request: (callback) => window.requestAnimationFrame(() => callback()), cancel: (h) => window.cancelAnimationFrame(h) },
  };
  return {
    ports,
    frames,
    order,
    copied,
    refuseClipboard: () => {
      clipboard = async () => {
        throw new Error("denied");
      };
    },
    emit: (id: number, lines: string[]) => {
      for (const line of lines) for (const handler of [...handlers]) handler({ id, stream: "stdout", line });
    },
    frame: () => act(() => frames.frame()),
  };
}

const shownLines = () => [...document.querySelectorAll(".log-line")].map((el) => el.textContent);
const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;
const buttons = () => [...document.querySelectorAll(".launch-actions button")].map((el) => el.textContent);

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

async function openSession(options: { tail?: () => Promise<unknown>; serverName?: string | null; autoJoins?: boolean } = {}) {
  const game = scriptedGame();
  const session = scriptedSession(options.tail);
  const relaunches: number[] = [];
  const backs: number[] = [];
  render(
    <GameSessionView
      serverName={options.serverName ?? null}
      autoJoins={options.autoJoins ?? false}
      handle={game.handle}
      onBack={() => backs.push(1)}
      onRelaunch={() => relaunches.push(1)}
      ports={session.ports}
    />,
  );
  await act(async () => {});
  return { game, session, relaunches, backs };
}

describe("GameSessionView log", () => {
  it("reads the tail before following, keeps at most 600 lines and applies events once per frame", async () => {
    const { session } = await openSession({ tail: async () => numbered(0, 1000) });
    expect(session.order).toEqual(["tail 4", "follow"]);
    fireEvent.click(screen.getByRole("button", { name: "View logs" }));
    // The native tail holds 1000 lines; the console only the last 600 of them.
    expect(shownLines()).toEqual(numbered(400, 600));

    session.emit(4, numbered(1000, 700));
    session.emit(5, ["another game's line"]);
    expect(session.frames.requested()).toBe(1);
    expect(shownLines()[599]).toBe("line 999");
    await session.frame();
    expect(shownLines()).toEqual(numbered(1100, 600));

    session.emit(4, ["[main/WARN]: late", "\tat Main.run(Main.java:3)"]);
    await session.frame();
    expect(shownLines().slice(-2)).toEqual(["[main/WARN]: late", "\tat Main.run(Main.java:3)"]);
    expect([...document.querySelectorAll(".log-line")].slice(-3).map((el) => el.className)).toEqual([
      "log-line is-info",
      "log-line is-warn",
      "log-line is-error",
    ]);
  });

  it("starts empty when the tail is refused, fills from events, and stops following when it goes", async () => {
    const { session } = await openSession({ tail: async () => Promise.reject("no tail") });
    fireEvent.click(screen.getByRole("button", { name: "View logs" }));
    expect(text(".log-empty")).toBe("Waiting for game output…");
    session.emit(4, ["hello"]);
    await session.frame();
    expect(shownLines()).toEqual(["hello"]);

    session.emit(4, ["unseen"]);
    cleanup();
    expect(session.order.at(-1)).toBe("unfollow");
    expect(session.frames.pending()).toBe(0);
  });

  it("follows the end unless the player scrolled 24 px or more away from it", async () => {
    const { session } = await openSession();
    fireEvent.click(screen.getByRole("button", { name: "View logs" }));
    const body = document.querySelector<HTMLDivElement>(".log-body")!;
    Object.defineProperty(body, "scrollHeight", { configurable: true, get: () => 1000 });
    Object.defineProperty(body, "clientHeight", { configurable: true, get: () => 250 });
    const add = async (line: string) => {
      session.emit(4, [line]);
      await session.frame();
    };
    await add("a");
    expect(body.scrollTop).toBe(1000);

    body.scrollTop = 726; // 24 px below the visible part
    fireEvent.scroll(body);
    await add("b");
    expect(body.scrollTop).toBe(726);

    body.scrollTop = 727; // 23 px: back at the end
    fireEvent.scroll(body);
    await add("c");
    expect(body.scrollTop).toBe(1000);
  });
});

type End = { code: number } | { refused: string } | null;
interface OutcomeCase {
  name: string;
  serverName: string | null;
  autoJoins: boolean;
  end: End;
  expected: { eyebrow: string; title: string; chip: string[]; status: string; buttons: string[]; logs: boolean };
}

describe("GameSessionView outcome", () => {
  const outcomes: OutcomeCase[] = [
    {
      name: "running, joining the server by itself",
      serverName: "Survival",
      autoJoins: true,
      end: null,
      expected: {
        eyebrow: "Now playing",
        title: "Survival",
        chip: ["Running", "session-chip"],
        status: "Minecraft is running in its own window and connects you to Survival automatically.",
        buttons: ["Stop game", "View logs", "Back to library"],
        logs: false,
      },
    },
    {
      name: "running without a server",
      serverName: null,
      autoJoins: false,
      end: null,
      expected: {
        eyebrow: "Now playing",
        title: "The game is running",
        chip: ["Running", "session-chip"],
        status: "Minecraft is running in its own window. You can leave the launcher open.",
        buttons: ["Stop game", "View logs", "Back to library"],
        logs: false,
      },
    },
    {
      name: "closed with code 0",
      serverName: null,
      autoJoins: false,
      end: { code: 0 },
      expected: {
        eyebrow: "Session ended",
        title: "Minecraft closed",
        chip: ["Not running", "session-chip is-idle"],
        status: "You can launch again whenever you're ready.",
        buttons: ["View logs", "Back to library"],
        logs: false,
      },
    },
    {
      name: "crashed with code 1",
      serverName: null,
      autoJoins: false,
      end: { code: 1 },
      expected: {
        eyebrow: "Crashed",
        title: "Minecraft crashed",
        chip: ["Exited · code 1", "session-chip is-error"],
        status:
          "Minecraft exited unexpectedly (code 1). The log below shows what happened. Copy it when reporting the problem.",
        buttons: [" Try again", "Hide logs", "Back to library"],
        logs: true,
      },
    },
    {
      name: "killed from outside the launcher",
      serverName: "Survival",
      autoJoins: true,
      end: { code: -1 },
      expected: {
        eyebrow: "Crashed",
        title: "Survival",
        chip: ["Exited · code -1", "session-chip is-error"],
        status:
          "Minecraft exited unexpectedly (code -1). The log below shows what happened. Copy it when reporting the problem.",
        buttons: [" Try again", "Hide logs", "Back to library"],
        logs: true,
      },
    },
    {
      // The game may well still run: this is no exit with -1 and no crash.
      name: "the wait refused",
      serverName: null,
      autoJoins: false,
      end: { refused: "wait: No child processes (os error 10)" },
      expected: {
        eyebrow: "Out of sight",
        title: "Minecraft may still be running",
        chip: ["Status unknown", "session-chip is-idle"],
        status: "The launcher can no longer follow this game. If it is still running, close it from its own window.",
        buttons: ["View logs", "Back to library"],
        logs: false,
      },
    },
  ];
  it.each(outcomes)("$name", async ({ serverName, autoJoins, end, expected }) => {
    const { game } = await openSession({ serverName, autoJoins });
    if (end && "code" in end) await act(async () => game.exit.resolve(end.code));
    if (end && "refused" in end) await act(async () => game.exit.reject(end.refused));
    expect(text(".fl-eyebrow")).toBe(expected.eyebrow);
    expect(text(".launch-title")).toBe(expected.title);
    expect([text(".session-chip"), document.querySelector(".session-chip")?.className]).toEqual(expected.chip);
    expect(text(".session-status")).toBe(expected.status);
    expect(buttons()).toEqual(expected.buttons);
    expect(document.querySelector(".launch-log") !== null).toBe(expected.logs);
    expect(document.querySelector(".flow-center")?.classList.contains("is-wide")).toBe(expected.logs);
    expect(document.querySelector(".launch-vantor")?.className).toBe(
      expected.eyebrow === "Crashed" ? "launch-vantor is-error" : "launch-vantor",
    );
    expect(document.querySelector(".launch-beam") !== null).toBe(end === null);
  });

  it("Stop game: Stopping… until the wait answers -1, then Game stopped, not a crash", async () => {
    const { game } = await openSession();
    fireEvent.click(screen.getByRole("button", { name: "Stop game" }));
    const stopping = screen.getByRole("button", { name: "Stopping…" }) as HTMLButtonElement;
    expect(stopping.disabled).toBe(true);
    expect(game.kills).toEqual([4]);
    await act(async () => game.exit.resolve(-1));
    expect(text(".fl-eyebrow")).toBe("Session ended");
    expect(text(".launch-title")).toBe("Game stopped");
    expect(text(".session-chip")).toBe("Not running");
    expect(buttons()).toEqual(["View logs", "Back to library"]);
  });

  it("Try again after a crash relaunches; Back to library leaves", async () => {
    const { game, relaunches, backs } = await openSession();
    await act(async () => game.exit.resolve(1));
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    fireEvent.click(screen.getByRole("button", { name: "Back to library" }));
    expect([relaunches, backs]).toEqual([[1], [1]]);
  });

  it("the live marker goes with the game", async () => {
    const { game } = await openSession();
    fireEvent.click(screen.getByRole("button", { name: "View logs" }));
    expect(text(".log-title")).toBe("Game log · live");
    await act(async () => game.exit.resolve(0));
    expect(text(".log-title")).toBe("Game log");
  });
});

describe("GameSessionView Copy logs", () => {
  it("copies the native tail (up to 1000 lines), says Copied for 1.6 s", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { session } = await openSession({ tail: async () => numbered(0, 1000) });
    fireEvent.click(screen.getByRole("button", { name: "View logs" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy logs" })));
    expect(session.copied).toEqual([numbered(0, 1000).join("\n")]);
    expect(text(".log-copy")).toBe("Copied");
    await act(async () => vi.advanceTimersByTime(1599));
    expect(text(".log-copy")).toBe("Copied");
    await act(async () => vi.advanceTimersByTime(1));
    expect(text(".log-copy")).toBe("Copy logs");
  });

  it("asks the clipboard within the click, before the tail has answered", async () => {
    const tail = deferred<unknown>();
    let reads = 0;
    const { session } = await openSession({ tail: () => (reads++ === 0 ? Promise.resolve([]) : tail.promise) });
    fireEvent.click(screen.getByRole("button", { name: "View logs" }));
    session.emit(4, ["shown"]);
    await session.frame();
    fireEvent.click(screen.getByRole("button", { name: "Copy logs" }));
    expect(session.order.at(-1)).toBe("copy");
    expect(session.copied).toEqual([]);
    await act(async () => tail.resolve(["native 1", "native 2"]));
    expect(session.copied).toEqual(["native 1\nnative 2"]);
    expect(text(".log-copy")).toBe("Copied");
  });

  it("copies the shown lines when the tail is empty, and shows nothing when the clipboard refuses", async () => {
    let tail: string[] = [];
    const { session } = await openSession({ tail: async () => tail });
    fireEvent.click(screen.getByRole("button", { name: "View logs" }));
    session.emit(4, ["one", "two"]);
    await session.frame();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy logs" })));
    expect(session.copied).toEqual(["one\ntwo"]);

    tail = ["native"];
    session.refuseClipboard();
    cleanup();
    const again = await openSession({ tail: async () => tail });
    again.session.refuseClipboard();
    fireEvent.click(screen.getByRole("button", { name: "View logs" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy logs" })));
    expect(text(".log-copy")).toBe("Copy logs");
  });
});
