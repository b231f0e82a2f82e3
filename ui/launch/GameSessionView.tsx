import { useEffect, useRef, useState, type ReactNode } from "react";
import { cn } from "../kit/cn";
import { Icons } from "../kit/icons";
import { invoke, listenUntilStopped } from "../shell/bridge";
import { displayFrames, frameTask, type FrameClock } from "./frameTask";
import type { GameHandle, LaunchLogPayload } from "./gameLauncher";
import { LaunchMark } from "./LaunchMark";
import { LogConsole } from "./LogConsole";
import { appendLogLines, exitOutcome, LOG_LINE_LIMIT } from "./logLines";
import { focusOnMount } from "../kit/focusOnMount";

/** What the view needs besides the game's handle; tests script them. */
export interface GameSessionPorts {
  /** The native tail of a launch (`launch_log_tail`), up to 1000 lines. */
  readTail(id: number): Promise<unknown>;
  /** Follows the "launch-log" events until the returned function is called. */
  followLog(handler: (payload: LaunchLogPayload) => void): () => void;
  /**
   * Writes the text to the clipboard. Called within the player's click, which the web view
   * requires, while the text itself may still be on its way.
   */
  copyText(text: Promise<string>): Promise<void>;
  frames: FrameClock;
}

export const pageSessionPorts: GameSessionPorts = {
  readTail: (id) => invoke<unknown>("launch_log_tail", { id }),
  followLog: (handler) => listenUntilStopped<LaunchLogPayload>("launch-log", handler, "game log subscription failed"),
  copyText: (text) => {
    if (typeof ClipboardItem === "undefined") return text.then((value) => navigator.clipboard.writeText(value));
    const blob = text.then((value) => new Blob([value], { type: "text/plain" }));
    return navigator.clipboard.write([new ClipboardItem({ "text/plain": blob })]);
  },
  frames: displayFrames,
};

export interface GameSessionViewProps {
  serverName: string | null;
  autoJoins: boolean;
  handle: GameHandle;
  onBack: () => void;
  onRelaunch: () => void;
  ports?: GameSessionPorts;
}

/**
 * How the game ended: its exit code, or `lost` when the launcher could no longer ask (the wait
 * was refused), which says nothing about whether the game still runs.
 */
type Exit = { code: number } | { lost: true };

interface LogState {
  lines: readonly string[];
  /** Lines ever taken in, so each line keeps its element while older ones drop off. */
  total: number;
}

const COPIED_MS = 1600;

function readLines(answer: unknown): string[] {
  return Array.isArray(answer) ? answer.filter((line): line is string => typeof line === "string") : [];
}

function useGameLog(id: number, ports: GameSessionPorts): LogState {
  const [log, setLog] = useState<LogState>({ lines: [], total: 0 });
  useEffect(() => {
    let gone = false;
    let batch: string[] = [];
    const flush = frameTask(() => {
      if (gone || batch.length === 0) return;
      const incoming = batch;
      batch = [];
      setLog((previous) => ({ lines: appendLogLines(previous.lines, incoming), total: previous.total + incoming.length }));
    }, ports.frames);
    let stop: (() => void) | null = null;

    // The tail first: lines the game printed before anyone listened are only there.
    void ports
      .readTail(id)
      .then(readLines, () => [])
      .then((tail) => {
        if (gone) return;
        setLog((previous) => ({
          lines: appendLogLines(tail, previous.lines),
          total: previous.total + tail.length + previous.lines.length,
        }));
        stop = ports.followLog((payload) => {
          if (payload.id !== id) return;
          batch.push(payload.line);
          // A flood between two frames keeps only what the console could show.
          if (batch.length > 2 * LOG_LINE_LIMIT) batch = batch.slice(batch.length - LOG_LINE_LIMIT);
          flush.schedule();
        });
      });

    return () => {
      gone = true;
      flush.cancel();
      stop?.();
    };
  }, [id, ports]);
  return log;
}

export function GameSessionView({
  serverName,
  autoJoins,
  handle,
  onBack,
  onRelaunch,
  ports = pageSessionPorts,
}: GameSessionViewProps) {
  const [exit, setExit] = useState<Exit | null>(null);
  const [showLogs, setShowLogs] = useState(false);
  const [copied, setCopied] = useState(false);
  const [stopping, setStopping] = useState(false);
  const log = useGameLog(handle.id, ports);
  const alive = useRef(true);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      if (copiedTimer.current !== null) clearTimeout(copiedTimer.current);
    };
  }, []);

  useEffect(() => {
    let gone = false;
    handle.wait().then(
      (code) => {
        if (!gone) setExit({ code });
      },
      () => {
        if (!gone) setExit({ lost: true });
      },
    );
    return () => {
      gone = true;
    };
  }, [handle]);

  const code = exit !== null && "code" in exit ? exit.code : null;
  const lost = exit !== null && "lost" in exit;
  const exited = exit !== null;
  const crashed = code !== null && !stopping && exitOutcome(code).crashed;

  useEffect(() => {
    if (crashed) setShowLogs(true);
  }, [crashed]);

  const stop = () => {
    setStopping(true);
    // A refused stop leaves the button disabled: the game may or may not be gone.
    handle.kill().catch(() => {});
  };

  const copy = async () => {
    // The clipboard is asked now, inside the click; the native tail (up to 1000 lines, more
    // than the console keeps) fills it once it has answered.
    const shown = log.lines;
    const text = ports
      .readTail(handle.id)
      .then(readLines, () => null)
      .then((tail) => (tail && tail.length > 0 ? tail : shown).join("\n"));
    try {
      await ports.copyText(text);
    } catch {
      return;
    }
    if (!alive.current) return;
    setCopied(true);
    if (copiedTimer.current !== null) clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => {
      if (alive.current) setCopied(false);
    }, COPIED_MS);
  };

  let eyebrow: string;
  let title: string;
  let chip: { text: string; look: "running" | "error" | "idle" };
  let status: ReactNode;
  if (crashed) {
    eyebrow = "Crashed";
    title = "Minecraft crashed";
    chip = { text: `Exited · code ${code}`, look: "error" };
    status = `${exitOutcome(code).message} The log below shows what happened. Copy it when reporting the problem.`;
  } else if (lost) {
    eyebrow = "Out of sight";
    title = "Minecraft may still be running";
    chip = { text: "Status unknown", look: "idle" };
    status = "The launcher can no longer follow this game. If it is still running, close it from its own window.";
  } else if (exited) {
    eyebrow = "Session ended";
    title = stopping ? "Game stopped" : "Minecraft closed";
    chip = { text: "Not running", look: "idle" };
    status = "You can launch again whenever you're ready.";
  } else {
    eyebrow = "Now playing";
    title = "The game is running";
    chip = { text: "Running", look: "running" };
    status =
      autoJoins && serverName ? (
        <>
          Minecraft is running in its own window and connects you to <span>{serverName}</span> automatically.
        </>
      ) : (
        "Minecraft is running in its own window. You can leave the launcher open."
      );
  }

  return (
    <div className={cn("flow-center launch-panel", showLogs && "is-wide")} data-launch-view="session">
      <LaunchMark look={crashed ? "error" : exited ? "still" : "beam"} />
      <div className={cn("fl-eyebrow", exited && "is-still", crashed && "is-error")}>
        {exited ? null : <i />}
        {eyebrow}
      </div>
      <h1 className="launch-title" tabIndex={-1} ref={focusOnMount}>
        {serverName ?? title}
      </h1>
      <span className={cn("session-chip", chip.look === "error" && "is-error", chip.look === "idle" && "is-idle")}>
        <i />
        {chip.text}
      </span>
      <p className="launch-status session-status">{status}</p>
      <div className="launch-actions">
        {crashed ? (
          <button type="button" className="btn btn-primary" onClick={onRelaunch}>
            <Icons.refresh />
            {" Try again"}
          </button>
        ) : null}
        {exited ? null : (
          <button type="button" className="btn" onClick={stop} disabled={stopping}>
            <Icons.stop />
            {stopping ? "Stopping…" : "Stop game"}
          </button>
        )}
        <button type="button" className="btn" onClick={() => setShowLogs((shown) => !shown)} aria-expanded={showLogs}>
          <Icons.terminal />
          {showLogs ? "Hide logs" : "View logs"}
        </button>
        <button type="button" className="btn btn-ghost" onClick={onBack}>
          Back to library
        </button>
      </div>
      {showLogs ? (
        <LogConsole
          lines={log.lines}
          firstIndex={log.total - log.lines.length}
          live={!exited}
          copied={copied}
          onCopy={() => void copy()}
        />
      ) : null}
    </div>
  );
}
